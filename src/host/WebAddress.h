#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace qs {

// Whether an address from the package may be opened: http, https and mailto only (any case),
// with something after the scheme. Other schemes (file:, javascript:, smb:, a program path ...)
// could read local files or start programs, so they open nothing.
bool IsOpenableAddress(std::string_view address);

// The address as it is handed to the opener, or nothing when it may not be opened. A mail
// address keeps only its subject, body, cc and bcc fields: others (attach=/path, ...) would let a
// package make the mail program attach a local file. Web addresses are handed on unchanged.
std::optional<std::string> OpenableAddress(std::string_view address);

// The settings dialog's website address rule: an address that does not begin with "http://" (any
// case) gets it put in front. An address that already names https is left as it is: the prefix
// would make it unusable.
std::string WithHttpPrefix(const std::string& address);

}  // namespace qs
