#pragma once
#include <string>

namespace qs {

// Opens an address from the package with the desktop's default handler: the desktop's opener
// "xdg-open" found on PATH, started with the address as its only argument (no shell) and not
// waited for; without it, Qt's opener. Only http, https and mailto addresses are opened; any other
// opens nothing; a mail address keeps only its subject, body, cc and bcc. Returns whether an opener was asked. User-interface thread.
bool OpenWebAddress(const std::string& address);

}  // namespace qs
