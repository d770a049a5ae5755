/*
 * Asks the desktop's file manager over D-Bus to select a file, and falls back to opening its
 * folder. The bus call is synchronous, so im_dateimanager_zeigen moves it to a detached thread,
 * and show_items reports by its result whether the fallback is needed. Failures end in the log, as
 * no caller waits for an outcome.
 */
#include "shell/dateimanager.hpp"

#include <gio/gio.h>

#include "common/faden.hpp"
#include "common/protokoll.hpp"
#include "shell/oeffnen.hpp"

namespace fieldreel::shell {

namespace {

// ShowItems over GDBus; true when a file manager answered.
bool show_items(const std::filesystem::path& datei) {
  GError* fehler = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &fehler);
  if (bus == nullptr) {
    protokoll(std::string("Dateimanager: kein Sitzungsbus: ") + fehler->message);
    g_error_free(fehler);
    return false;
  }
  gchar* uri = g_filename_to_uri(datei.c_str(), nullptr, nullptr);
  bool ist_gezeigt = false;
  if (uri != nullptr) {
    const gchar* uris[] = {uri, nullptr};
    // The format takes a null-terminated string array and a start-up id, which stays empty here.
    // The call consumes the floating argument tuple, so only the reply is released.
    GVariant* antwort = g_dbus_connection_call_sync(
        bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1",
        "ShowItems", g_variant_new("(^ass)", uris, ""), nullptr, G_DBUS_CALL_FLAGS_NONE,
        static_cast<gint>(DATEIMANAGER_LIMIT.count()), nullptr, &fehler);
    if (antwort != nullptr) {
      ist_gezeigt = true;
      g_variant_unref(antwort);
      protokoll(std::string("Dateimanager zeigt ") + uri);
    } else {
      protokoll(std::string("Dateimanager: ShowItems fehlgeschlagen: ") + fehler->message);
      g_error_free(fehler);
    }
    g_free(uri);
  }
  g_object_unref(bus);
  return ist_gezeigt;
}

}  // namespace

std::string letzter_bestandteil(const std::string& name) {
  const auto trenner = name.find_last_of("/\\");
  // Without a separator the whole name stays; "a\b/c.mp4" gives "c.mp4".
  std::string letzter = trenner == std::string::npos ? name : name.substr(trenner + 1);
  if (letzter == "." || letzter == "..") return {};
  return letzter;
}

void im_dateimanager_zeigen(const std::filesystem::path& datei, const std::filesystem::path& ordner) {
  try {
    // The bus call blocks up to its limit; the window must not wait for it.
    faden_starten([datei, ordner] {
      // An exception leaving the thread would end the process, so it is caught inside. The paths
      // are captured by value because the caller may return first.
      try {
        if (!show_items(datei)) mit_standardprogramm_oeffnen(ordner.string());
      } catch (const std::exception& fehler) {
        protokoll(std::string("Dateimanager: Fehler ") + fehler.what());
      }
    }).detach();
  } catch (const std::exception& fehler) {
    protokoll(std::string("Dateimanager: kein Faden: ") + fehler.what());
  }
}

}  // namespace fieldreel::shell
