// A small model of the form tests: the paper sizes with the turn attribute
// "z", the resolutions, and the functions the form settings read and set.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "ui/core/tests/testsupport.h"
#include "ui/core/uicore.h"

namespace formdlg_test {

inline const char* kModel = R"(<n xmlns="urn:zv-test">
  <g>
    <F a="200" n="0"><E a="9" A="l" j="9009" z="0" c="2100" D="2970" I="4760" F="6814"/>
      <E a="11" j="9011" z="1" c="1480" D="2100" I="3308" F="4724"/>
      <E a="256" j="9256" c="2100" D="2970" I="4760" F="6814"/></F>
    <F a="203" n="0"><E a="9" A="l" c="2100" D="2970"/><E a="11" c="1480" D="2100"/><E a="256" c="2100" D="2970"/></F>
    <F a="220" n="0"><E a="1" A="l"/><E a="2"/></F>
    <F a="300" n="2"><E a="0" A="l"><x s="1" ak="999">3</x></E></F>
    <F a="304" n="2"><E a="0" A="l"><x s="900" ak="3000">900</x></E></F>
    <F a="305" n="2"><E a="0" A="l"><x s="1270" ak="4500">1270</x></E></F>
    <F a="306" n="2"><E a="0" A="l"><x s="25" ak="400">100</x></E></F>
    <F a="400" n="0"><E a="1" H="300" V="300"/><E a="2" A="l" H="600" V="600"/><E a="3" H="1200" V="1200"/></F>
    <F a="419" n="0"><E a="1" H="300"/><E a="2" A="l" H="600"/><E a="3" H="1200"/></F>
    <F a="500" n="0"><E a="1"/><E a="2" A="l"/></F>
    <F a="503" n="0"><E a="1"/><E a="2" A="l"/></F>
    <F a="504" n="0"><E a="1"/><E a="2" A="l"/></F>
    <F a="505" n="0"><E a="1" A="l"/><E a="2"/></F>
    <F a="507" n="0"><E a="1"/><E a="2" A="l"/></F>
    <F a="511" n="0"><E a="1"/><E a="2" A="l"/></F>
    <F a="520" n="0"><E a="1"/><E a="2" A="l"/></F>
    <F a="546" n="0"><E a="1"/><E a="2" A="l"/></F>
    <F a="622" n="0"><E a="1" A="l" y=""/></F>
    <F a="628" n="0"><E a="1" A="l" y=""/></F>
    <F a="632" n="0"><E a="1" A="l" y=""/></F>
    <F a="633" n="0"><E a="1" A="l" y=""/></F>
    <F a="698" n="0"><E a="1" A="l" y=""/></F>
    <F a="699" n="0"><E a="1" A="l" y=""/></F>
    <F a="800" n="0"><E a="1" A="l"/><E a="2"/></F>
    <F a="801" n="0"><E a="1"/><E a="2" A="l"/></F>
    <F a="804" n="0"><E a="1"/><E a="2" A="l"/></F>
    <F a="806" n="0"><E a="1" A="l"/><E a="2"/><E a="3"/></F>
    <F a="815" n="0"><E a="1" A="l"/><E a="2"/><E a="3"/></F>
    <F a="822" n="0"><E a="1" A="l"/><E a="2"/><E a="3"/></F>
    <F a="827" n="0"><E a="1"/><E a="2" A="l"/></F>
    <F a="1000" n="0"><E a="0"/><E a="1" A="l"/></F>
  </g>
</n>)";

// The model loaded into a UI core of its own.
class ModelCore {
public:
    // Writes the XML to model.xml in a scratch folder, then initialises the core through a path
    // object naming that file. A test that needs another model passes its own xml; true means
    // Initialize gave non-zero.
    bool Load(const std::string& name, const std::string& xml = kModel) {
        dir_ = uicore_test::ScratchDir("formdlg_" + name);
        uicore_test::WriteFile(dir_ / "model.xml", xml);
        paths_ = std::make_unique<uicore_test::FixedFilePath>(dir_ / "model.xml");
        return core.Initialize(paths_.get(), nullptr, nullptr, nullptr) != 0;
    }
    // Public because tests call it directly; it has a model only after Load returned true.
    UICore::CUICore core;

private:
    // Only the path is held, so destroying a ModelCore does not delete the folder.
    std::filesystem::path dir_;
    // Owned here, as the core receives just the raw pointer.
    std::unique_ptr<uicore_test::FixedFilePath> paths_;
};

}  // namespace formdlg_test
