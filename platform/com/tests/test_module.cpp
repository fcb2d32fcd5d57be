// A module with one COM class, served through its DllGetClassObject.
#include "platform/com/tests/test_class.h"

namespace {

// Serves one COM adder from a loadable module: a static initialiser registers the class, and the
// exports forward to the zv module helpers.
class ModuleAdder : public zv::ComObject<IZvTestAdder> {
 public:
  // Add(2, 3) gives 1005.
  LONG STDMETHODCALLTYPE Add(LONG a, LONG b) override { return a + b + 1000; }
};

// When registration returns false, DllGetClassObject answers E_UNEXPECTED without looking up the
// class.
const bool registered = zv::RegisterComClass(CLSID_ZvModuleAdder, zv::CreateInstanceOf<ModuleAdder>);

}  // namespace

ZV_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, void** ppv) {
  return registered ? zv::ModuleGetClassObject(clsid, riid, ppv) : E_UNEXPECTED;
}

ZV_EXPORT HRESULT DllCanUnloadNow() { return zv::ModuleCanUnloadNow(); }

ZV_EXPORT LONG ZvTestModuleObjects() { return zv::ModuleObjectCount(); }
