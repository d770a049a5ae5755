/*
 * Decides for each navigation, new window and response of a web view whether it goes ahead.
 * wache_aufstellen ties a Wache with the start address and its origin to the view's signal, and
 * richtlinie_entscheiden reads it on each decision. There FALSE leaves the decision to WebKit's
 * default handling, while TRUE means it has been settled here. Origins are compared in the normal
 * form that herkunft_von builds.
 */
#include "shell/wache.hpp"

#include <webkit2/webkit2.h>

#include <algorithm>
#include <cctype>

#include "common/protokoll.hpp"
#include "shell/oeffnen.hpp"

namespace fieldreel::shell {

namespace {

std::string klein(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char z) { return std::tolower(z); });
  return text;
}

// What the guard of one view compares against.
struct Wache {
  std::string eigene_adresse;
  std::string eigene_herkunft;
};

// The exact comparison comes first because a start page without a host has an empty origin, which
// matches nothing.
bool ist_erlaubt(const Wache& wache, const std::string& ziel) {
  if (ziel == wache.eigene_adresse) return true;
  if (ziel == "about:blank" || ziel == "about:srcdoc") return true;
  return ist_von_herkunft(ziel, wache.eigene_herkunft);
}

bool ist_webadresse(const std::string& ziel) {
  const std::string anfang = klein(ziel.substr(0, 8));
  return anfang.rfind("http://", 0) == 0 || anfang.rfind("https://", 0) == 0;
}

// A response the view cannot show (a file the page links to) becomes a download.
gboolean antwort_entscheiden(WebKitPolicyDecision* entscheidung) {
  auto* antwort = WEBKIT_RESPONSE_POLICY_DECISION(entscheidung);
  if (webkit_response_policy_decision_is_mime_type_supported(antwort)) return FALSE;
  webkit_policy_decision_download(entscheidung);
  return TRUE;
}

gboolean richtlinie_entscheiden(WebKitWebView*, WebKitPolicyDecision* entscheidung, WebKitPolicyDecisionType art,
                                gpointer daten) {
  // Must come first: a response decision is another type, and the cast to a navigation decision
  // below would not fit it.
  if (art == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return antwort_entscheiden(entscheidung);
  const auto& wache = *static_cast<const Wache*>(daten);
  WebKitNavigationAction* aktion =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(entscheidung));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(aktion));
  const std::string ziel = uri != nullptr ? uri : "";
  // Only plain navigation can pass here. A request for a new window goes on to the checks below,
  // so one to the own origin is refused and logged.
  if (art == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && ist_erlaubt(wache, ziel)) return FALSE;

  // Only what the user asked for himself leaves for the browser: a page's own
  // script cannot make the desktop open addresses.
  const bool ist_vom_nutzer = webkit_navigation_action_is_user_gesture(aktion);
  if (ist_vom_nutzer && ist_webadresse(ziel) && !ist_von_herkunft(ziel, wache.eigene_herkunft)) {
    mit_standardprogramm_oeffnen(ziel);
  } else {
    protokoll("Fenster: Navigation abgelehnt: " + ziel);
  }
  webkit_policy_decision_ignore(entscheidung);
  return TRUE;
}

// GLib calls this when the signal connection goes away, which ends the life of the Wache made in
// wache_aufstellen.
void wache_freigeben(gpointer daten, GClosure*) { delete static_cast<Wache*>(daten); }

}  // namespace

std::string herkunft_von(const std::string& adresse) {
  GUri* uri = g_uri_parse(adresse.c_str(), G_URI_FLAGS_NONE, nullptr);
  if (uri == nullptr) return {};
  std::string herkunft;
  const char* schema = g_uri_get_scheme(uri);
  const char* rechner = g_uri_get_host(uri);
  if (schema != nullptr && rechner != nullptr && *rechner != '\0') {
    const std::string schema_klein = klein(schema);
    int port = g_uri_get_port(uri);
    if (port < 0 && schema_klein == "http") port = 80;
    if (port < 0 && schema_klein == "https") port = 443;
    herkunft = schema_klein + "://" + klein(rechner) + ":" + std::to_string(std::max(port, 0));
  }
  g_uri_unref(uri);
  return herkunft;
}

bool ist_von_herkunft(const std::string& adresse, const std::string& herkunft) {
  const std::string eigene = herkunft_von(adresse);
  return !eigene.empty() && eigene == herkunft_von(herkunft);
}

void wache_aufstellen(WebKitWebView* ansicht, const std::string& eigene_adresse) {
  // The new Wache passes to the signal connection, so the caller has nothing to free.
  g_signal_connect_data(ansicht, "decide-policy", G_CALLBACK(richtlinie_entscheiden),
                        new Wache{eigene_adresse, herkunft_von(eigene_adresse)}, wache_freigeben, GConnectFlags{});
}

}  // namespace fieldreel::shell
