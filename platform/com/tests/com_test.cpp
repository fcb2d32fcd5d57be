// Apartments, GUID text, reference counting, the class table and module
// plumbing, ComPtr and VARIANT.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "platform/com/com.h"
#include "platform/com/tests/test_class.h"
#include "platform/module/module.h"

namespace {

// Adders now alive. Tests compare it with exact numbers, so each has to leave it at zero for the
// next.
std::atomic<int> g_alive{0};

// The smallest class to test ComObject with: constructor and destructor keep g_alive, so a leaked
// or doubly released reference shows up as a wrong count.
class Adder : public zv::ComObject<IZvTestAdder> {
 public:
  Adder() { ++g_alive; }
  ~Adder() override { --g_alive; }
  LONG STDMETHODCALLTYPE Add(LONG a, LONG b) override { return a + b; }
};

// Runs f on a fresh thread (a thread with no apartment yet).
template <class F>
void OnThread(F f) {
  // Joined at once, so f may capture the caller's locals by reference, and the test's own thread
  // keeps its apartment state.
  std::thread(f).join();
}

}  // namespace

// Follows the count of one thread: two successful calls make 2, one undo leaves 1, the S_FALSE
// call makes 2 again, and two more undos reach 0.
TEST(ComApartment, CountsPerThread) {
  OnThread([] {
    EXPECT_EQ(CoInitialize(nullptr), S_OK);
    // S_FALSE is a success too and raises the count, so it needs its own CoUninitialize; the
    // refused call after it does not.
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE), S_FALSE);
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), RPC_E_CHANGED_MODE);
    // Another thread has its own count.
    OnThread([] {
      EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
      // The refusal works in both directions: here the thread is multithreaded and asks for the
      // other model.
      EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), RPC_E_CHANGED_MODE);
      CoUninitialize();
    });
    CoUninitialize();
    EXPECT_EQ(CoInitialize(nullptr), S_FALSE) << "one of two calls undone";
    CoUninitialize();
    CoUninitialize();
    CoUninitialize();  // one too many: ignored
    // S_OK rather than S_FALSE shows that the surplus call did not push the count below zero.
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK) << "fully left: any model again";
    CoUninitialize();
    EXPECT_EQ(CoInitializeEx(nullptr, 0x100), E_INVALIDARG);
  });
}

// The fresh thread never calls CoInitialize itself, so the second creation can succeed only
// through the apartment another thread holds.
TEST(ComApartment, ClassesNeedAnApartment) {
  ASSERT_TRUE(zv::RegisterComClass(CLSID_ZvTestAdder, zv::CreateInstanceOf<Adder>));
  OnThread([] {
    // Starts as a non-null value, so the null check below proves that the failing call cleared it.
    void* p = reinterpret_cast<void*>(1);
    EXPECT_EQ(CoCreateInstance(CLSID_ZvTestAdder, nullptr, CLSCTX_INPROC_SERVER, IID_IZvTestAdder, &p),
              CO_E_NOTINITIALIZED);
    EXPECT_EQ(p, nullptr);
    // A thread in the multithreaded apartment makes every thread able to.
    HANDLE inMta = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    // Enters the multithreaded apartment and stays there until done is set; leaving earlier would
    // take the apartment away before the creation below.
    std::thread mta([&] {
      CoInitializeEx(nullptr, COINIT_MULTITHREADED);
      SetEvent(inMta);
      WaitForSingleObject(done, INFINITE);
      CoUninitialize();
    });
    // Without this wait the creation could run before the other thread has entered its apartment.
    WaitForSingleObject(inMta, INFINITE);
    EXPECT_EQ(CoCreateInstance(CLSID_ZvTestAdder, nullptr, CLSCTX_INPROC_SERVER, IID_IZvTestAdder, &p), S_OK);
    // Released while the apartment still exists, before the other thread is told to leave.
    static_cast<IZvTestAdder*>(p)->Release();
    SetEvent(done);
    mta.join();
    CloseHandle(inMta);
    CloseHandle(done);
  });
  // The class table outlives the test, and others register the same class, so the entry is taken
  // out again.
  zv::UnregisterComClass(CLSID_ZvTestAdder);
}

TEST(ComGuid, TextRoundTripAndBadText) {
  const GUID dom = {0x2933BF90, 0x7B36, 0x11D2, {0xB2, 0x0E, 0x00, 0xC0, 0x4F, 0x98, 0x3E, 0x60}};
  // 38 characters of text, braces and hyphens included, and the terminator.
  WCHAR buf[39];
  EXPECT_EQ(StringFromGUID2(dom, buf, 39), 39);
  EXPECT_EQ(std::u16string(buf), u"{2933BF90-7B36-11D2-B20E-00C04F983E60}");
  // One short: the terminator does not fit, so the result is 0.
  EXPECT_EQ(StringFromGUID2(dom, buf, 38), 0);
  CLSID c;
  EXPECT_EQ(CLSIDFromString(u"{2933bf90-7b36-11d2-b20e-00c04f983e60}", &c), NOERROR);
  EXPECT_TRUE(IsEqualCLSID(c, dom));
  // A null string is no error: it yields the null class. An empty string, in the list below, is
  // one.
  EXPECT_EQ(CLSIDFromString(nullptr, &c), NOERROR);
  EXPECT_EQ(c, CLSID_NULL);
  LPOLESTR text = nullptr;
  ASSERT_EQ(StringFromCLSID(IID_IStream, &text), S_OK);
  EXPECT_EQ(std::u16string(text), u"{0000000C-0000-0000-C000-000000000046}");
  IID back;
  EXPECT_EQ(IIDFromString(text, &back), S_OK);
  EXPECT_EQ(back, IID_IStream);
  // The text was allocated for the caller, who frees it with the task allocator.
  CoTaskMemFree(text);
  const char16_t* bad[] = {
      u"",
      u"2933BF90-7B36-11D2-B20E-00C04F983E60",     // no braces
      u"{2933BF90-7B36-11D2-B20E-00C04F983E6}",    // one digit short
      u"{2933BF90-7B36-11D2-B20E-00C04F983E600}",  // one digit more
      u"{2933BF90-7B36-11D2-B20E-00C04F983E60}x",  // trailing text
      u"{2933BF90+7B36-11D2-B20E-00C04F983E60}",   // wrong separator
      u"{2933BG90-7B36-11D2-B20E-00C04F983E60}",   // not hex
      u"{2933BF90-7B36-11D2-B20E00C04F983E60-}",
  };
  for (const char16_t* s : bad) {
    SCOPED_TRACE(std::string(s, s + std::char_traits<char16_t>::length(s)));
    // Set to a real GUID before each text, so that finding CLSID_NULL afterwards proves the failed
    // parse cleared it.
    c = dom;
    EXPECT_EQ(CLSIDFromString(s, &c), CO_E_CLASSSTRING);
    EXPECT_EQ(c, CLSID_NULL);
    EXPECT_EQ(IIDFromString(s, &back), E_INVALIDARG);
  }
  // The two interface ids differ in their first field, 0 against 1. A GUID is not less than
  // itself, as an ordered container requires.
  zv::GuidLess less;
  EXPECT_TRUE(less(IID_IUnknown, IID_IClassFactory));
  EXPECT_FALSE(less(IID_IClassFactory, IID_IUnknown));
  EXPECT_FALSE(less(dom, dom));
}

TEST(ComGuid, NewGuidsAndTheirRpcText) {
  GUID a{}, b{};
  ASSERT_EQ(CoCreateGuid(&a), S_OK);
  ASSERT_EQ(CoCreateGuid(&b), S_OK);
  EXPECT_FALSE(a == b);
  // The version is the top four bits of Data3 and the variant the top two of Data4[0]. In the
  // known GUID below, 0x4A7B >> 12 is 4 and 0x8C & 0xC0 is 0x80.
  EXPECT_EQ(a.Data3 >> 12, 4);          // version 4
  EXPECT_EQ(a.Data4[0] & 0xC0, 0x80);   // variant 1
  EXPECT_EQ(CoCreateGuid(nullptr), E_INVALIDARG);

  const GUID known = {0x0A1B2C3D, 0x4E5F, 0x4A7B, {0x8C, 0x9D, 0xAE, 0xBF, 0xC0, 0xD1, 0xE2, 0xF3}};
  RPC_WSTR text = nullptr;
  ASSERT_EQ(UuidToStringW(&known, &text), RPC_S_OK);
  // This form is lower case and has no braces, unlike the text of StringFromGUID2.
  EXPECT_EQ(std::u16string(text), u"0a1b2c3d-4e5f-4a7b-8c9d-aebfc0d1e2f3");
  // The braced form reads back through the GUID parser.
  GUID back{};
  EXPECT_EQ(CLSIDFromString((u"{" + std::u16string(text) + u"}").c_str(), &back), NOERROR);
  EXPECT_TRUE(back == known);
  // Takes the address of the pointer, so that it can set it to null as well as free the text.
  EXPECT_EQ(RpcStringFreeW(&text), RPC_S_OK);
  EXPECT_EQ(text, nullptr);
  EXPECT_EQ(UuidToStringW(nullptr, &text), RPC_S_INVALID_ARG);
}

// The count runs 1 on construction, 2 after AddRef, 3 after QueryInterface, then 2, 1 and 0
// through the three Releases; a release through unk counts on the same object.
TEST(ComObject, ReferenceCountReachingZeroDeletes) {
  LONG objectsBefore = zv::ModuleObjectCount();
  auto* a = new Adder();
  EXPECT_EQ(g_alive.load(), 1);
  EXPECT_EQ(a->AddRef(), 2u);
  IUnknown* unk = nullptr;
  ASSERT_EQ(a->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unk)), S_OK);
  // Asking for IUnknown must give the object's one identity pointer, since COM callers compare
  // those to tell objects apart.
  EXPECT_EQ(static_cast<void*>(unk), static_cast<void*>(static_cast<IZvTestAdder*>(a)));
  void* p = reinterpret_cast<void*>(1);
  EXPECT_EQ(a->QueryInterface(IID_IStream, &p), E_NOINTERFACE);
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(a->QueryInterface(IID_IUnknown, nullptr), E_POINTER);
  EXPECT_EQ(unk->Release(), 2u);
  EXPECT_EQ(a->Release(), 1u);
  // The module counts objects and not references, so it is one up however many AddRefs there were.
  EXPECT_EQ(zv::ModuleObjectCount(), objectsBefore + 1);
  EXPECT_EQ(a->Release(), 0u);
  EXPECT_EQ(g_alive.load(), 0);
  EXPECT_EQ(zv::ModuleObjectCount(), objectsBefore);

  // ComPtr: copies add references, moves do not, As asks QueryInterface.
  {
    zv::ComPtr<IZvTestAdder> p1;
    // Attach takes over the reference that construction gave; adding another here would leak the
    // Adder.
    p1.Attach(new Adder());
    {
      zv::ComPtr<IZvTestAdder> p2 = p1;
      zv::ComPtr<IZvTestAdder> p3 = std::move(p2);
      EXPECT_FALSE(p2);
      EXPECT_EQ(p3->Add(2, 3), 5);
      zv::ComPtr<IUnknown> u;
      EXPECT_EQ(p3.As(&u), S_OK);
      zv::ComPtr<IStream> s;
      EXPECT_EQ(p3.As(&s), E_NOINTERFACE);
      EXPECT_FALSE(s);
    }
    // The copy, the moved pointer and the IUnknown have all let go, and p1 alone still keeps the
    // Adder.
    EXPECT_EQ(g_alive.load(), 1);
    // Detach gives the reference back to the caller without releasing it. That the next Release
    // returns 0 shows the copies above balanced out.
    IZvTestAdder* raw = p1.Detach();
    EXPECT_EQ(raw->Release(), 0u);
  }
  EXPECT_EQ(g_alive.load(), 0);
}

TEST(ComClassTable, CreateRegisterAndRevoke) {
  ASSERT_EQ(CoInitialize(nullptr), S_OK);
  ASSERT_TRUE(zv::RegisterComClass(CLSID_ZvTestAdder, zv::CreateInstanceOf<Adder>));
  EXPECT_FALSE(zv::RegisterComClass(CLSID_NULL, zv::CreateInstanceOf<Adder>));
  zv::ComPtr<IZvTestAdder> adder;
  ASSERT_EQ(CoCreateInstance(CLSID_ZvTestAdder, nullptr, CLSCTX_INPROC_SERVER, IID_IZvTestAdder,
                             adder.ReleaseAndGetVoidAddress()),
            S_OK);
  EXPECT_EQ(adder->Add(40, 2), 42);
  // Assigning null releases the object, which the count checks next.
  adder = nullptr;
  EXPECT_EQ(g_alive.load(), 0);

  zv::ComPtr<IClassFactory> factory;
  ASSERT_EQ(CoGetClassObject(CLSID_ZvTestAdder, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                             factory.ReleaseAndGetVoidAddress()),
            S_OK);
  // Lives on the stack, so its count must not reach zero, which would delete it. It serves only as
  // a non-null outer object, and aggregation is refused.
  Adder outer;
  void* p = nullptr;
  EXPECT_EQ(factory->CreateInstance(&outer, IID_IUnknown, &p), CLASS_E_NOAGGREGATION);
  // The factory has to create the Adder before it can ask for the interface, so a refusal must
  // also destroy it again.
  EXPECT_EQ(factory->CreateInstance(nullptr, IID_IStream, &p), E_NOINTERFACE);
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(g_alive.load(), 1) << "only the stack object; the refused instance is gone";
  factory = nullptr;

  // Unknown classes and out-of-process contexts.
  const CLSID unknown = {1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
  EXPECT_EQ(CoCreateInstance(unknown, nullptr, CLSCTX_ALL, IID_IUnknown, &p), REGDB_E_CLASSNOTREG);
  EXPECT_EQ(CoCreateInstance(CLSID_ZvTestAdder, nullptr, CLSCTX_LOCAL_SERVER, IID_IUnknown, &p),
            REGDB_E_CLASSNOTREG);
  EXPECT_EQ(CoCreateInstance(CLSID_ZvTestAdder, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, nullptr), E_POINTER);

  // A registered class object comes before the class's creation function.
  auto* special = new zv::ClassFactory([](REFIID riid, void** ppv) -> HRESULT {
    // Construction gives one reference and a successful QueryInterface a second. The Release
    // leaves the caller's alone, or, when the interface is missing, drops the last one and deletes
    // the Adder.
    auto* a = new Adder();
    HRESULT hr = a->QueryInterface(riid, ppv);
    a->Release();
    return hr;
  });
  DWORD cookie = 0;
  // This id was never given to RegisterComClass, so the creation below can succeed only through
  // the class object.
  EXPECT_EQ(CoRegisterClassObject(unknown, special, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie), S_OK);
  special->Release();  // the table keeps its own reference
  EXPECT_EQ(CoCreateInstance(unknown, nullptr, CLSCTX_INPROC_SERVER, IID_IZvTestAdder,
                             adder.ReleaseAndGetVoidAddress()),
            S_OK);
  adder = nullptr;
  EXPECT_EQ(CoRevokeClassObject(cookie), S_OK);
  // A cookie is good for one revocation; afterwards the class is unknown again.
  EXPECT_EQ(CoRevokeClassObject(cookie), E_INVALIDARG);
  EXPECT_EQ(CoCreateInstance(unknown, nullptr, CLSCTX_ALL, IID_IUnknown, &p), REGDB_E_CLASSNOTREG);
  zv::UnregisterComClass(CLSID_ZvTestAdder);
  EXPECT_EQ(CoCreateInstance(CLSID_ZvTestAdder, nullptr, CLSCTX_ALL, IID_IUnknown, &p), REGDB_E_CLASSNOTREG);
  CoUninitialize();
}

TEST(ComModule, GetClassObjectAndCanUnloadNow) {
  ASSERT_TRUE(zv::RegisterComClass(CLSID_ZvTestAdder, zv::CreateInstanceOf<Adder>));
  // Taken as a base, since only the change in the count matters here.
  LONG before = zv::ModuleObjectCount();
  // Another class: CLASS_E_CLASSNOTAVAILABLE and the out pointer untouched.
  const CLSID other = {9, 9, 9, {9, 9, 9, 9, 9, 9, 9, 9}};
  // A recognisable value that tells an untouched pointer, checked first, from a cleared one,
  // checked after it.
  void* p = reinterpret_cast<void*>(0x1234);
  EXPECT_EQ(zv::ModuleGetClassObject(other, IID_IClassFactory, &p), CLASS_E_CLASSNOTAVAILABLE);
  EXPECT_EQ(p, reinterpret_cast<void*>(0x1234));
  // An interface the factory lacks: E_NOINTERFACE, null, no factory left alive.
  EXPECT_EQ(zv::ModuleGetClassObject(CLSID_ZvTestAdder, IID_IStream, &p), E_NOINTERFACE);
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(zv::ModuleObjectCount(), before);
  IClassFactory* f = nullptr;
  ASSERT_EQ(zv::ModuleGetClassObject(CLSID_ZvTestAdder, IID_IClassFactory, reinterpret_cast<void**>(&f)), S_OK);
  EXPECT_EQ(zv::ModuleCanUnloadNow(), S_OK) << "live objects alone do not lock the module";
  // Server locks are counted: two are taken, so the module stays locked after the first is undone
  // and is free after the second.
  EXPECT_EQ(f->LockServer(TRUE), S_OK);
  EXPECT_EQ(f->LockServer(TRUE), S_OK);
  EXPECT_EQ(zv::ModuleCanUnloadNow(), S_FALSE);
  EXPECT_EQ(f->LockServer(FALSE), S_OK);
  EXPECT_EQ(zv::ModuleCanUnloadNow(), S_FALSE);
  EXPECT_EQ(f->LockServer(FALSE), S_OK);
  EXPECT_EQ(zv::ModuleCanUnloadNow(), S_OK);
  f->Release();
  EXPECT_EQ(zv::ModuleObjectCount(), before);
  zv::UnregisterComClass(CLSID_ZvTestAdder);
}

TEST(ComModule, ClassesOfALoadedModule) {
  HMODULE m = LoadLibraryA(ZV_COM_TEST_MODULE);
  ASSERT_NE(m, nullptr) << GetLastError();
  zv::ComPtr<IZvTestAdder> adder;
  ASSERT_EQ(zv::CreateInstanceFromModule(m, CLSID_ZvModuleAdder, nullptr, IID_IZvTestAdder,
                                         adder.ReleaseAndGetVoidAddress()),
            S_OK);
  // The local Adder would give 3; the extra 1000 shows that the module's own class did the work.
  EXPECT_EQ(adder->Add(1, 2), 1003);
  using CountFn = LONG (*)();
  auto objects = reinterpret_cast<CountFn>(GetProcAddress(m, "ZvTestModuleObjects"));
  ASSERT_NE(objects, nullptr);
  EXPECT_EQ(objects(), 1) << "the module counts its own objects";
  // The module registered its class in the process's one class table.
  ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
  zv::ComPtr<IZvTestAdder> viaTable;
  EXPECT_EQ(CoCreateInstance(CLSID_ZvModuleAdder, nullptr, CLSCTX_INPROC_SERVER, IID_IZvTestAdder,
                             viaTable.ReleaseAndGetVoidAddress()),
            S_OK);
  CoUninitialize();
  // Both objects run code of the module, so they must go before FreeLibrary.
  viaTable = nullptr;
  adder = nullptr;
  EXPECT_EQ(objects(), 0);
  using CanUnloadFn = HRESULT (*)();
  auto canUnload = reinterpret_cast<CanUnloadFn>(GetProcAddress(m, "DllCanUnloadNow"));
  ASSERT_NE(canUnload, nullptr);
  EXPECT_EQ(canUnload(), S_OK);
  void* p = nullptr;
  EXPECT_EQ(zv::GetClassObjectFromModule(m, CLSID_ZvTestAdder, IID_IClassFactory, &p), CLASS_E_CLASSNOTAVAILABLE)
      << "the module serves only classes it has";
  // Taken out before the module is freed, or the process-wide table would keep a creation function
  // whose code is gone.
  zv::UnregisterComClass(CLSID_ZvModuleAdder);
  FreeLibrary(m);
}

TEST(ComVariant, ClearFreesWhatItOwns) {
  VARIANT v;
  VariantInit(&v);
  EXPECT_EQ(v.vt, VT_EMPTY);
  v.vt = VT_BSTR;
  v.bstrVal = SysAllocString(u"C:\\Drv\\model.cfgx");
  VARIANT copy;
  VariantInit(&copy);
  ASSERT_EQ(VariantCopy(&copy, &v), S_OK);
  // The copy has a string of its own, which is why it can still be read, and must be freed, after
  // v is cleared.
  EXPECT_NE(copy.bstrVal, v.bstrVal);
  EXPECT_EQ(std::u16string(copy.bstrVal), u"C:\\Drv\\model.cfgx");
  EXPECT_EQ(VariantClear(&v), S_OK);
  EXPECT_EQ(v.vt, VT_EMPTY);
  auto* a = new Adder();
  v.vt = VT_UNKNOWN;
  v.punkVal = a;  // the variant owns this reference
  ASSERT_EQ(VariantCopy(&copy, &v), S_OK);  // frees the copied BSTR first
  // One reference is held by v, one by copy, and this call makes three; each VariantClear then
  // gives one back.
  EXPECT_EQ(a->AddRef(), 3u);
  a->Release();
  EXPECT_EQ(VariantClear(&v), S_OK);
  EXPECT_EQ(VariantClear(&copy), S_OK);
  EXPECT_EQ(g_alive.load(), 0);
  v.vt = VT_I4;
  v.lVal = -5;
  // A plain number owns nothing, so clearing it merely resets the type.
  EXPECT_EQ(VariantClear(&v), S_OK);
  v.vt = 0x4000 | VT_BSTR;  // by reference: not known here
  EXPECT_EQ(VariantClear(&v), DISP_E_BADVARTYPE);
  // On failure the type is kept and nothing is freed: the union still holds the number set above,
  // not a pointer.
  EXPECT_EQ(v.vt, 0x4000 | VT_BSTR) << "left alone";
}
