// The line ends of the model's string data: the two-character sequences
// backslash-r and backslash-n stand for carriage return and line feed.
#pragma once

#include <string>

inline std::u16string UnescapeLineEnds(const std::u16string& text) {
    std::u16string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == u'\\' && i + 1 < text.size() && (text[i + 1] == u'r' || text[i + 1] == u'n')) {
            out.push_back(text[i + 1] == u'r' ? u'\r' : u'\n');
            ++i;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}
