// The installation's default password of confidential jobs: the value
// "DefaultJobPassword" (REG_SZ, exactly four decimal digits) under the
// model's key "SOFTWARE\ZAVRO\PRINTER\<install name>" of the settings store,
// which an administrator sets (zvhost job-password).  The password dialog
// uses it when it cannot ask and the job has no password.  The store is
// readable by every local account: the value is a site default, not a
// secret.  Nothing else is ever used as a default.
#pragma once

#include <string>
#include <string_view>

#include "platform/base/types.h"

namespace UIProc {

inline constexpr WCHAR kDefaultJobPasswordValue[] = u"DefaultJobPassword";

// Whether a text is a valid default: exactly four ASCII digits.
bool IsDefaultJobPasswordText(std::u16string_view text);

// The default of the model, in ANSI; false (out empty) when the value is
// missing or not four digits.
bool ReadDefaultJobPassword(const WCHAR* installName, std::string* out);

// Writes the default (four digits) under the model's key, making the key
// when missing; an empty text removes the value.  False for any other text
// or when the store cannot be written.
bool WriteDefaultJobPassword(const WCHAR* installName, std::u16string_view digits);

}  // namespace UIProc
