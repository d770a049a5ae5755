#pragma once
// The window's guard: its views show only the program's own interface. Pages
// of other origins never load in any frame; a link the user opens elsewhere
// goes to the desktop's browser.

#include <string>

typedef struct _WebKitWebView WebKitWebView;

namespace fieldreel::shell {

// The origin of an address: "scheme://host:port" in lower case, the port
// always written (80 for http and 443 for https when the address has none).
// Empty for an address without a host (data:, about:, file:, unparsable):
// such an origin equals no other, not even itself.
std::string herkunft_von(const std::string& adresse);

// Whether `adresse` belongs to origin `herkunft` (as herkunft_von gives it).
bool ist_von_herkunft(const std::string& adresse, const std::string& herkunft);

// Connects "decide-policy": navigations of any frame to `eigene_adresse` (the
// window's start page) or to its origin load; about:blank and about:srcdoc
// load (they inherit the parent's origin); a link or new window the user
// opens towards another http(s) address goes to xdg-open; everything else is
// refused and logged. Responses the view cannot show become downloads. Main
// thread only; the view holds its own copy of the address.
void wache_aufstellen(WebKitWebView* ansicht, const std::string& eigene_adresse);

}  // namespace fieldreel::shell
