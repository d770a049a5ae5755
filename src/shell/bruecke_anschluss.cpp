#include "shell/bruecke_anschluss.hpp"

#include <webkit2/webkit2.h>

#include <mutex>
#include <optional>

#include "common/json_lesen.hpp"
#include "shell/wache.hpp"

namespace fieldreel::shell {

namespace {

// The name of the script message handler behind window.fieldreel.api.
constexpr const char* KANAL = "fieldreel";

// A bridge wired to one view.
struct Anschluss {
  Bruecke* bruecke;
  WebKitWebView* ansicht;
  std::string herkunft;
};

// One answer on its way to the main thread; owns a reference to the reply and
// to the JavaScript context the result is built in.
struct Zustellung {
  WebKitScriptMessageReply* antwort;
  JSCContext* kontext;
  std::optional<std::string> ergebnis_json;  // none: rejected with fehler_text
  std::string fehler_text;
};

gboolean zustellen(gpointer daten) {
  auto* zustellung = static_cast<Zustellung*>(daten);
  if (zustellung->ergebnis_json) {
    JSCValue* wert = jsc_value_new_from_json(zustellung->kontext, zustellung->ergebnis_json->c_str());
    webkit_script_message_reply_return_value(zustellung->antwort, wert);
    g_object_unref(wert);
  } else {
    webkit_script_message_reply_return_error_message(zustellung->antwort, zustellung->fehler_text.c_str());
  }
  return G_SOURCE_REMOVE;
}

void zustellung_freigeben(gpointer daten) {
  auto* zustellung = static_cast<Zustellung*>(daten);
  webkit_script_message_reply_unref(zustellung->antwort);
  g_object_unref(zustellung->kontext);
  delete zustellung;
}

}  // namespace

// Holds the reply until the first answer; the answer itself is handed to the
// main thread, where WebKit and the JavaScript context may be touched.
struct Antwort::Zustand {
  Zustand(WebKitScriptMessageReply* antwort, JSCContext* kontext)
      : antwort_(webkit_script_message_reply_ref(antwort)), kontext_(JSC_CONTEXT(g_object_ref(kontext))) {}
  ~Zustand() { abschliessen(std::nullopt, "Aufruf ohne Antwort beendet"); }

  void abschliessen(std::optional<std::string> ergebnis_json, const std::string& fehler_text) {
    std::lock_guard<std::mutex> sperre(mutex_);
    if (antwort_ == nullptr) return;
    auto* zustellung = new Zustellung{antwort_, kontext_, std::move(ergebnis_json), fehler_text};
    antwort_ = nullptr;
    kontext_ = nullptr;
    g_main_context_invoke_full(nullptr, G_PRIORITY_DEFAULT, zustellen, zustellung, zustellung_freigeben);
  }

 private:
  std::mutex mutex_;  // guards antwort_ and kontext_: null once answered
  WebKitScriptMessageReply* antwort_;
  JSCContext* kontext_;
};

namespace {

std::string als_json_text(const nlohmann::json& wert) {
  return wert.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// The message arrives as a copy in the UI process, without a trace of the frame
// that sent it; the view's address decides, and the guard (wache.hpp) keeps
// frames of other origins out of the view.
bool ist_eigene_oberflaeche(const Anschluss& anschluss) {
  const char* angezeigt = webkit_web_view_get_uri(anschluss.ansicht);
  return angezeigt != nullptr && ist_von_herkunft(angezeigt, anschluss.herkunft);
}

gboolean nachricht_empfangen(WebKitUserContentManager*, JSCValue* wert, WebKitScriptMessageReply* antwort,
                             gpointer daten) {
  const auto& anschluss = *static_cast<const Anschluss*>(daten);
  auto zustand = std::make_shared<Antwort::Zustand>(antwort, jsc_value_get_context(wert));
  Antwort offen(zustand);
  if (!ist_eigene_oberflaeche(anschluss)) {
    offen.ablehnen(NUR_EIGENE_OBERFLAECHE);
    return TRUE;
  }
  try {
    gchar* json_text = jsc_value_to_json(wert, 0);
    const auto anfrage = json_aus_koerper(json_text != nullptr ? json_text : "null");
    g_free(json_text);
    if (!anfrage.is_object() || !anfrage.contains("methode") || !anfrage["methode"].is_string()) {
      throw std::invalid_argument("Aufruf ohne Methode");
    }
    nlohmann::json argumente = anfrage.value("argumente", nlohmann::json::array());
    if (!argumente.is_array()) argumente = nlohmann::json::array();
    anschluss.bruecke->aufrufen(anfrage["methode"].get<std::string>(), argumente, offen);
  } catch (const std::exception& fehler) {
    offen.ablehnen(fehler.what());
  }
  return TRUE;
}

void anschluss_freigeben(gpointer daten, GClosure*) { delete static_cast<Anschluss*>(daten); }

// Builds window.fieldreel.api with one function per method; each posts
// {methode, argumente} and returns the handler's promise.
std::string nutzerskript(const std::vector<std::string>& methoden) {
  return "(() => {"
         "  const kanal = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers." +
         std::string(KANAL) +
         ";"
         "  if (!kanal) return;"
         "  const api = Object.create(null);"
         "  for (const methode of " +
         als_json_text(methoden) +
         ") {"
         "    api[methode] = (...argumente) => kanal.postMessage({methode, argumente});"
         "  }"
         "  Object.defineProperty(window, 'fieldreel', {value: Object.freeze({api: Object.freeze(api)})});"
         "})();";
}

}  // namespace

void Antwort::erfuellen(const nlohmann::json& ergebnis) const { zustand_->abschliessen(als_json_text(ergebnis), {}); }

void Antwort::ablehnen(const std::string& text) const { zustand_->abschliessen(std::nullopt, text); }

void bruecke_verbinden(WebKitWebView* ansicht, WebKitUserContentManager* inhalte, Bruecke& bruecke,
                       const std::string& herkunft) {
  const std::string signal = std::string("script-message-with-reply-received::") + KANAL;
  g_signal_connect_data(inhalte, signal.c_str(), G_CALLBACK(nachricht_empfangen),
                        new Anschluss{&bruecke, ansicht, herkunft}, anschluss_freigeben, GConnectFlags{});
  webkit_user_content_manager_register_script_message_handler_with_reply(inhalte, KANAL, nullptr);
  WebKitUserScript* skript = webkit_user_script_new(
      nutzerskript(bruecke.methoden()).c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(inhalte, skript);
  webkit_user_script_unref(skript);
}

}  // namespace fieldreel::shell
