// A PPD made from a printer model's configuration XML, for the benchmarks
// that set CUPS's option marking beside the UI core: one PickOne option per
// UI function ("F<id>") with its items as choices ("I<id>"), one constraint
// per prohibition of an item, and the papers of function 200 with their
// sizes; with the option settings of the model's defaults.
#pragma once

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include <pugixml.hpp>

namespace zvbench {

struct Ppd {
    std::string file;
    std::vector<std::pair<std::string, std::string>> settings;  // option, default choice
};

// Writes the PPD of the model into the temporary folder under fileName.
inline Ppd MakeModelPpd(const char* model, const char* fileName) {
    Ppd out;
    pugi::xml_document doc;
    doc.load_file(model);
    std::string text =
        "*PPD-Adobe: \"4.3\"\n*FormatVersion: \"4.3\"\n*FileVersion: \"1.0\"\n*LanguageVersion: English\n"
        "*LanguageEncoding: ISOLatin1\n*PCFileName: \"ZVP4500.PPD\"\n*Manufacturer: \"ZAVRO\"\n"
        "*Product: \"(ZV-P4500)\"\n*ModelName: \"ZV-P4500\"\n*ShortNickName: \"ZV-P4500\"\n"
        "*NickName: \"ZV-P4500\"\n*PSVersion: \"(3010.000) 0\"\n*ColorDevice: True\n";
    std::string constraints;
    for (pugi::xpath_node fx : doc.select_nodes("//g/F[E]")) {
        pugi::xml_node f = fx.node();
        const std::string fid = f.attribute("a").value();
        std::string def;
        std::string choices;
        for (pugi::xml_node e : f.children("E")) {
            const std::string iid = e.attribute("a").value();
            if (def.empty() || std::string(e.attribute("A").value()) == "l") def = iid;
            choices += "*F" + fid + " I" + iid + "/I" + iid + ": \"\"\n";
            for (pugi::xpath_node c : e.select_nodes(".//H//E[@b] | .//D//E[@b]"))
                constraints += "*UIConstraints: *F" + fid + " I" + iid + " *F" +
                               std::string(c.node().attribute("b").value()) + " I" +
                               std::string(c.node().attribute("a").value()) + "\n";
        }
        text += "*OpenUI *F" + fid + "/F" + fid + ": PickOne\n*DefaultF" + fid + ": I" + def + "\n" + choices +
                "*CloseUI: *F" + fid + "\n";
        out.settings.emplace_back("F" + fid, "I" + def);
    }
    text += constraints;
    // The papers of 200 with their sizes (0.1 mm to points), for the paper
    // list a capability burst walks.
    for (pugi::xpath_node ex : doc.select_nodes("//g/F[@a='200']/E[@c]")) {
        pugi::xml_node e = ex.node();
        const double w = e.attribute("c").as_double() * 72.0 / 254.0;
        const double l = e.attribute("D").as_double() * 72.0 / 254.0;
        const std::string iid = e.attribute("a").value();
        char line[256];
        std::snprintf(line, sizeof line, "*PaperDimension I%s/I%s: \"%.0f %.0f\"\n*ImageableArea I%s/I%s: \"14 14 %.0f %.0f\"\n",
                      iid.c_str(), iid.c_str(), w, l, iid.c_str(), iid.c_str(), w - 14, l - 14);
        text += line;
    }
    out.file = (std::filesystem::temp_directory_path() / fileName).string();
    std::ofstream(out.file) << text;
    return out;
}

}  // namespace zvbench
