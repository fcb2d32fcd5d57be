// Test support for PrintTicket documents: fixture tickets, documents written
// to files and read back by xmllint, and shell commands.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <vector>

#include "platform/base/strings.h"
#include "platform/base/tests/shell_output.h"
#include "platform/xml/xml.h"

namespace pt_test {

namespace fs = std::filesystem;
using zv::xml::Document;

inline fs::path DataDir() { return fs::path(ZV_PT_TEST_DATA); }

inline std::string Shell(const std::string& cmd, int* status = nullptr) {
    return zv_test::ShellOutput(cmd, status);
}

inline std::string Quote(const fs::path& p) { return "'" + p.string() + "'"; }

// A folder of the test's own under the machine root.
inline fs::path WorkDir() {
    const char* root = std::getenv("ZV_ROOT");
    fs::path dir = fs::path(root ? root : fs::temp_directory_path().string()) / "pt-files";
    fs::create_directories(dir);
    return dir;
}

inline Document LoadFixture(const std::string& name) {
    Document d = Document::Create();
    VARIANT_BOOL ok = VARIANT_FALSE;
    d.load(zv::ToU16((DataDir() / name).string()), &ok);
    EXPECT_EQ(ok, VARIANT_TRUE) << name;
    return d;
}

inline Document LoadText(const std::string& text) {
    Document d = Document::Create();
    VARIANT_BOOL ok = VARIANT_FALSE;
    d.loadXML(zv::ToU16(text), &ok);
    EXPECT_EQ(ok, VARIANT_TRUE) << text;
    return d;
}

inline fs::path Save(const Document& d, const std::string& name) {
    fs::path file = WorkDir() / name;
    EXPECT_EQ(d.save(zv::ToU16(file.string())), S_OK) << file;
    return file;
}

// xmllint's answer to an XPath expression (no quotes of either kind inside).
inline std::string XPath(const fs::path& file, const std::string& expr) {
    std::string out = Shell("xmllint --xpath \"" + expr + "\" " + Quote(file) + " 2>&1");
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}

// The document is well-formed with its namespaces, and every prefixed name
// in a name attribute, a type attribute or a Value's text resolves where it
// stands.
inline void ExpectSoundDocument(const Document& d, const std::string& name) {
    fs::path file = Save(d, name);
    int status = -1;
    std::string lint = Shell("xmllint --noout " + Quote(file) + " 2>&1", &status);
    EXPECT_EQ(status, 0) << lint;
    EXPECT_EQ(lint, "");
    EXPECT_EQ(XPath(file, "count(//*[contains(@name,':')][not(namespace::*[name()=substring-before(../@name,':')])])"),
              "0");
    EXPECT_EQ(XPath(file, "count(//*[local-name()='Value'][contains(.,':')]"
                          "[not(namespace::*[name()=substring-before(..,':')])])"),
              "0");
    EXPECT_EQ(XPath(file, "count(//*[contains(@*[local-name()='type'],':')]"
                          "[not(namespace::*[name()=substring-before(../@*[local-name()='type'],':')])])"),
              "0");
}

// The names of the root's namespace declarations, in order.
inline std::vector<std::string> RootDeclarations(const Document& d) {
    std::vector<std::string> out;
    zv::xml::Element root;
    if (d.get_documentElement(&root) != S_OK) return out;
    zv::xml::NamedNodeMap map;
    root.get_attributes(&map);
    LONG n = 0;
    map.get_length(&n);
    for (LONG i = 0; i < n; ++i) {
        zv::xml::Node a;
        map.get_item(i, &a);
        std::string name = zv::ToUtf8(a.nodeName());
        if (name.rfind("xmlns", 0) == 0) out.push_back(name + "=" + zv::ToUtf8(a.text()));
    }
    return out;
}

}  // namespace pt_test
