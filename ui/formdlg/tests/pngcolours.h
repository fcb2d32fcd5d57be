// The colours of a PNG as ImageMagick's convert counts them.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <string>

namespace formdlg_test {

// "#RRGGBB" -> pixels of that colour.
inline std::map<std::string, long> PngColours(const std::filesystem::path& png) {
    // Dropping alpha and forcing 8 bits gives names of six hex digits, which the parser below
    // relies on. Error text joins the same stream and has to be filtered out there.
    const std::string command = "convert '" + png.string() + "' -alpha off -depth 8 -format %c histogram:info:- 2>&1";
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buffer[4096];
        for (size_t n; (n = fread(buffer, 1, sizeof buffer, p)) > 0;) out.append(buffer, n);
        pclose(p);
    }
    // Stays empty when the command could not be started or printed no histogram.
    std::map<std::string, long> colours;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        const size_t colon = line.find(':'), hash = line.find('#');
        // A histogram line reads like "  1200: (255,0,0) #FF0000 red"; a line without a colon or
        // without seven characters from the hash on is skipped.
        if (colon == std::string::npos || hash == std::string::npos || hash + 7 > line.size()) continue;
        // atol stops at the colon, giving 1200 here; a colour listed twice is summed.
        colours[line.substr(hash, 7)] += std::atol(line.c_str());
    }
    return colours;
}

// The pixels within `distance` of rgb in every channel.
inline long PixelsNear(const std::map<std::string, long>& colours, unsigned rgb, int distance) {
    long n = 0;
    for (const auto& [name, count] : colours) {
        // Skips the "#" before reading the hex digits.
        const unsigned v = unsigned(std::strtoul(name.c_str() + 1, nullptr, 16));
        bool near = true;
        for (int shift : {16, 8, 0})
            near = near && std::abs(int((v >> shift) & 255) - int((rgb >> shift) & 255)) <= distance;
        // The limit is inclusive: for rgb 0xFF0000 and distance 8, #F80404 counts (7, 4, 4) but
        // #F00000 does not (15).
        if (near) n += count;
    }
    return n;
}

}  // namespace formdlg_test
