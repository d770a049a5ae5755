/*
 * Connects a WebKit context's downloads to three handlers: one chooses the target when WebKit asks
 * for it, the other two log how the download ended. The suggested name is first reduced to a bare
 * file name, then joined to the download folder and numbered until it is free. Nothing is
 * remembered here between the signals: the closing handlers read the path back from the download
 * object.
 */
#include "shell/herunterladen.hpp"

#include <webkit2/webkit2.h>

#include <system_error>

#include "common/protokoll.hpp"

namespace fieldreel::shell {

namespace fs = std::filesystem;

namespace {

// Cuts after the last slash or backslash, drops control bytes, then strips leading dots and
// spaces: "../a/.profil" gives "profil", while ".." leaves nothing and gives "download".
std::string sicherer_name(const std::string& vorschlag) {
  std::string name = vorschlag;
  const auto schraegstrich = name.find_last_of("/\\");
  if (schraegstrich != std::string::npos) name = name.substr(schraegstrich + 1);
  std::string sauber;
  for (char zeichen : name) {
    // Where char is signed, UTF-8 bytes from 0x80 up are negative; without the cast they would
    // compare below 0x20 and umlauts would vanish from names.
    if (zeichen != '\0' && static_cast<unsigned char>(zeichen) >= 0x20) sauber += zeichen;
  }
  while (!sauber.empty() && (sauber.front() == '.' || sauber.front() == ' ')) sauber.erase(0, 1);
  return sauber.empty() ? "download" : sauber;
}

std::string ziel_von(WebKitDownload* download) {
  const char* uri = webkit_download_get_destination(download);
  if (uri == nullptr) return "?";
  gchar* pfad = g_filename_from_uri(uri, nullptr, nullptr);
  std::string text = pfad != nullptr ? pfad : uri;
  g_free(pfad);
  return text;
}

gboolean ziel_waehlen(WebKitDownload* download, gchar* vorschlag, gpointer) {
  // A C++ exception must not unwind through GLib's C signal emission, so a failure ends here as a
  // log line and a cancelled download.
  try {
    const fs::path ziel = eindeutiger_zielpfad(download_ordner(), vorschlag != nullptr ? vorschlag : "");
    gchar* uri = g_filename_to_uri(ziel.c_str(), nullptr, nullptr);
    if (uri == nullptr) throw std::runtime_error("Pfad nicht darstellbar");
    webkit_download_set_destination(download, uri);
    g_free(uri);
    protokoll("Download: " + ziel.string());
  } catch (const std::exception& fehler) {
    protokoll(std::string("Download FEHLGESCHLAGEN: kein Ziel: ") + fehler.what());
    webkit_download_cancel(download);
  }
  return TRUE;
}

void fertig(WebKitDownload* download, gpointer) { protokoll("Download fertig: " + ziel_von(download)); }

void fehlgeschlagen(WebKitDownload* download, GError* fehler, gpointer) {
  protokoll("Download FEHLGESCHLAGEN: " + ziel_von(download) + ": " + (fehler != nullptr ? fehler->message : "?"));
}

void download_begonnen(WebKitWebContext*, WebKitDownload* download, gpointer) {
  // The number search only finds a name that is free at that moment; should a file appear there
  // afterwards, WebKit refuses to replace it.
  webkit_download_set_allow_overwrite(download, FALSE);
  g_signal_connect(download, "decide-destination", G_CALLBACK(ziel_waehlen), nullptr);
  g_signal_connect(download, "finished", G_CALLBACK(fertig), nullptr);
  g_signal_connect(download, "failed", G_CALLBACK(fehlgeschlagen), nullptr);
}

}  // namespace

fs::path download_ordner() {
  const char* xdg = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
  fs::path ordner = xdg != nullptr && *xdg != '\0' ? fs::path(xdg) : fs::path(g_get_home_dir()) / "Downloads";
  fs::create_directories(ordner);
  return ordner;
}

fs::path eindeutiger_zielpfad(const fs::path& ordner, const std::string& vorschlag) {
  const fs::path name(sicherer_name(vorschlag));
  std::string stamm = name.stem().string();
  std::string endung = name.extension().string();
  if (stamm.empty()) {
    stamm = name.string();
    endung.clear();
  }
  std::error_code fehler;
  fs::path ziel = ordner / name;
  // symlink_status does not follow links, so a dangling link counts as taken too. Only the last
  // extension moves behind the number: "a.tar.gz" becomes "a.tar (1).gz".
  for (int nummer = 1; fs::exists(fs::symlink_status(ziel, fehler)); ++nummer) {
    ziel = ordner / (stamm + " (" + std::to_string(nummer) + ")" + endung);
  }
  return ziel;
}

void downloads_annehmen(WebKitWebContext* kontext) {
  g_signal_connect(kontext, "download-started", G_CALLBACK(download_begonnen), nullptr);
}

}  // namespace fieldreel::shell
