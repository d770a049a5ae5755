#pragma once
// Inside the window: how a Bruecke is wired to a web view (the user script that
// builds window.fieldreel.api, the message handler, the guard). Only for
// fenster.cpp.

#include <string>

#include "shell/bruecke.hpp"

typedef struct _WebKitWebView WebKitWebView;
typedef struct _WebKitUserContentManager WebKitUserContentManager;

namespace fieldreel::shell {

// The rejection text for a call from any page but the own interface.
inline constexpr const char* NUR_EIGENE_OBERFLAECHE = "Nur für die eigene Oberfläche.";

// Registers `bruecke` on the view's content manager. A call is answered only
// while the view shows a page of `herkunft` (an origin such as
// "http://127.0.0.1:8000"); any other is rejected with NUR_EIGENE_OBERFLAECHE and the bridge is not called. The bridge
// is borrowed and must outlive the view. Main thread only; call before the
// page loads.
void bruecke_verbinden(WebKitWebView* ansicht, WebKitUserContentManager* inhalte, Bruecke& bruecke,
                       const std::string& herkunft);

}  // namespace fieldreel::shell
