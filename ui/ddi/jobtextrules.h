// The character and length rules of a confidential job's texts (the user
// name, the job name and the password), read from the item 0 of the text's
// function: "q" the character class, "r" the length limit, "an" nonzero when
// characters above U+00FF count twice.  The text controls of the password
// dialog check every edit with these rules; the password dialog's path
// without a desktop checks the calling user's name with them.
#pragma once

#include <string>
#include <string_view>

#include "platform/base/types.h"

namespace UICore {
class IUICore;
}

namespace UIProc {

struct JobTextRules {
    LONG charClass = 0;   // "q"
    LONG maxLength = 0;   // "r"; 0: no limit (but with doubleWide only the empty text)
    bool doubleWide = false;  // "an"
};

// The rules of the function's item 0 (missing attributes read as 0); false
// when the core or the item is missing.
bool ReadJobTextRules(UICore::IUICore* core, DWORD function, JobTextRules* out);

// The user-name and job-name characters: class 1 allows U+0021 to U+007E,
// class 2 the ASCII digits and letters, any other class no range rule; and
// the text must come back unchanged through the ANSI code page.
bool UserJobTextCharsPass(const JobTextRules& rules, std::u16string_view text);

// The length of a text as the limit counts it (characters above U+00FF
// twice when doubleWide).
size_t JobTextLength(const JobTextRules& rules, std::u16string_view text);
// Whether the text fits the limit.
bool JobTextFits(const JobTextRules& rules, std::u16string_view text);

}  // namespace UIProc
