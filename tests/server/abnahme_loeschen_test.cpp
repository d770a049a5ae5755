// Deleting over HTTP against the server that create_server builds: a recording
// goes into the desktop's home trash by one rename (same inode), described so
// that Debian's trash-cli lists it under its original path and puts it back;
// its previews go, its upload version stays; a highlight video takes its music
// companion along; a drive without that trash (an ext4 image mounted in a
// private mount namespace) is refused with 409 until the page asks for a
// permanent delete; nothing outside the folder or of another kind is deleted.

#include <gtest/gtest.h>

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

#include "common/text.hpp"
#include "highlight_auftraege.hpp"
#include "loeschen_anfragen.hpp"
#include "platform/papierkorb.hpp"
#include "platform/prozess.hpp"

namespace fieldreel::test {
namespace {

using nlohmann::json;

constexpr const char* KOELN = "Spiel Köln 1%.mp4";
constexpr const char* KOELN_HD = "Spiel Köln 1%_HD.mp4";

ino_t inode(const fs::path& pfad) {
  struct stat angaben {};
  return ::stat(pfad.c_str(), &angaben) == 0 ? angaben.st_ino : 0;
}

platform::ProzessErgebnis ausfuehren(std::vector<std::string> argumente, std::string_view eingabe = {}) {
  platform::ProzessAuftrag auftrag;
  auftrag.argumente = std::move(argumente);
  auftrag.eingabe_bytes = eingabe;
  auftrag.stdout_ziel = platform::Ausgabe::auffangen;
  auftrag.stderr_ziel = platform::Ausgabe::auffangen;
  auftrag.zeitlimit = std::chrono::seconds(60);
  return platform::prozess_ausfuehren(auftrag);
}

// The cache files of the preview folder that belong to the recording name
// (their key is the name without extension, "__" and the size).
std::set<std::string> vorschau_von(const Orte& orte, const std::string& name) {
  std::set<std::string> namen;
  const std::string praefix = fs::path(name).stem().string() + "__";
  for (const std::string& eintrag : ordner_inhalt(orte.get_vorschau_dir()))
    if (eintrag.starts_with(praefix)) namen.insert(eintrag);
  return namen;
}

// Preview and metadata of a recording, made by the routes as the page asks for them.
void vorschau_machen(std::uint16_t port, const std::string& name) {
  for (const char* route : {"/api/videos/vorschau", "/api/videos/meta"}) {
    const Antwort antwort = get(port, std::string(route) + "?file=" + prozent_kodiert("Videos/" + name));
    ASSERT_EQ(antwort.status, 200) << route << ": " << antwort.koerper;
  }
}

TEST(AbnahmeLoeschen, AufnahmeGehtInDenPapierkorbUndKommtMitTrashCliZurueck) {
  GestarteterServer server;
  const Orte& orte = server.ordner().orte();
  const fs::path videos = fs::canonical(orte.get_videos_dir());
  mp4_machen(videos / KOELN, "testsrc2=size=160x90:rate=25:duration=1", "");
  fs::copy_file(videos / KOELN, videos / KOELN_HD);
  server.starten();
  const std::uint16_t port = server.port();
  vorschau_machen(port, KOELN);
  vorschau_machen(port, KOELN_HD);
  ASSERT_FALSE(vorschau_von(orte, KOELN).empty());
  const std::set<std::string> hd_vorschau = vorschau_von(orte, KOELN_HD);
  ASSERT_FALSE(hd_vorschau.empty());

  const ino_t erste = inode(videos / KOELN);
  const Antwort antwort = loeschen(port, VIDEOS_LOESCHEN, std::string("Videos/") + KOELN);
  ASSERT_EQ(antwort.status, 200) << antwort.koerper;
  EXPECT_EQ(als_json(antwort), json({{"ok", true}, {"papierkorb", true}}));
  EXPECT_FALSE(fs::exists(videos / KOELN));
  const fs::path papierkorb = orte.papierkorb_ordner();
  EXPECT_EQ(inode(papierkorb / "files" / KOELN), erste) << "moved, not copied";
  const std::string info = datei_lesen((papierkorb / "info" / (std::string(KOELN) + ".trashinfo")).string()).value_or("");
  EXPECT_NE(info.find("\nPath=" + platform::papierkorb_pfad_kodiert((videos / KOELN).string()) + "\n"),
            std::string::npos)
      << info;
  EXPECT_TRUE(vorschau_von(orte, KOELN).empty());
  EXPECT_EQ(vorschau_von(orte, KOELN_HD), hd_vorschau);
  EXPECT_TRUE(fs::exists(videos / KOELN_HD));

  // A second recording of the same name gets an entry of its own.
  fs::copy_file(videos / KOELN_HD, videos / KOELN);
  const ino_t zweite = inode(videos / KOELN);
  ASSERT_EQ(loeschen(port, VIDEOS_LOESCHEN, KOELN).status, 200);
  EXPECT_EQ(im_papierkorb(orte), (std::set<std::string>{KOELN, "Spiel Köln 1%.2.mp4"}));

  ::setenv("XDG_DATA_HOME", papierkorb.parent_path().c_str(), 1);
  const platform::ProzessErgebnis liste = ausfuehren({"trash-list"});
  ASSERT_TRUE(liste.ist_erfolg()) << liste.fehlerausgabe;
  const std::string zeile_ende = " " + (videos / KOELN).string() + "\n";
  std::size_t eintraege = 0;
  for (std::size_t stelle = liste.ausgabe.find(zeile_ende); stelle != std::string::npos;
       stelle = liste.ausgabe.find(zeile_ende, stelle + 1))
    ++eintraege;
  EXPECT_EQ(eintraege, 2u) << liste.ausgabe;

  const platform::ProzessErgebnis zurueck = ausfuehren({"trash-restore", videos.string()}, "0\n");
  ASSERT_TRUE(zurueck.ist_erfolg()) << zurueck.ausgabe << zurueck.fehlerausgabe;
  const ino_t wieder = inode(videos / KOELN);
  EXPECT_TRUE(wieder == erste || wieder == zweite) << zurueck.ausgabe;
  EXPECT_EQ(im_papierkorb(orte).size(), 1u);
}

TEST(AbnahmeLoeschen, HighlightNimmtSeineMusikBegleitdateiMit) {
  GestarteterServer server;
  const Orte& orte = server.ordner().orte();
  const fs::path highlights = orte.get_highlights_dir();
  datei_schreiben(highlights / "Clip.mp4", "video");
  datei_schreiben(highlights / "Clip.mp4.musik.json", "{}");
  datei_schreiben(highlights / "Anderes.mp4", "anderes");
  server.starten();

  const Antwort antwort = loeschen(server.port(), HIGHLIGHTS_LOESCHEN, "Highlights/Clip.mp4");
  ASSERT_EQ(antwort.status, 200) << antwort.koerper;
  EXPECT_EQ(als_json(antwort), json({{"ok", true}, {"papierkorb", true}}));
  EXPECT_EQ(im_papierkorb(orte), (std::set<std::string>{"Clip.mp4", "Clip.mp4.musik.json"}));
  EXPECT_EQ(ordner_inhalt(highlights), (std::set<std::string>{"Anderes.mp4"}));
}

struct Verweigert {
  const char* route;
  json file;
  int status;
  const char* fehler;
  const char* grund;
};

// Refusals touch nothing, also with endgueltig true (the same check guards the
// permanent delete).
TEST(AbnahmeLoeschen, NurErlaubteDateienImOrdner) {
  GestarteterServer server;
  const Orte& orte = server.ordner().orte();
  const fs::path videos = orte.get_videos_dir();
  const fs::path highlights = orte.get_highlights_dir();
  const fs::path draussen = server.ordner().wurzel() / "draussen.mp4";
  datei_schreiben(draussen, "draussen");
  datei_schreiben(videos.parent_path() / "x.mp4", "daneben");
  datei_schreiben(videos / "x.mp4", "drinnen");
  datei_schreiben(videos / "Notiz.txt", "notiz");
  datei_schreiben(highlights / "Notiz.txt", "notiz");
  fs::create_symlink(draussen, videos / "Verweis.mp4");
  server.starten();

  const std::string nul_name("x.mp4\0.txt", 10);
  const Verweigert faelle[] = {
      {VIDEOS_LOESCHEN, "Videos/Verweis.mp4", 403, "Diese Datei darf hier nicht gelöscht werden.", "a link out"},
      {VIDEOS_LOESCHEN, "Videos/Notiz.txt", 403, "Diese Datei darf hier nicht gelöscht werden.", "not a video"},
      {VIDEOS_LOESCHEN, "Videos/.", 403, "Diese Datei darf hier nicht gelöscht werden.", "the folder itself"},
      {VIDEOS_LOESCHEN, "Videos/..", 403, "Diese Datei darf hier nicht gelöscht werden.", "the folder above"},
      {HIGHLIGHTS_LOESCHEN, "Highlights/Notiz.txt", 403, "Diese Datei darf hier nicht gelöscht werden.", "text"},
      {VIDEOS_LOESCHEN, "Videos/Fehlt.mp4", 404, "Video nicht gefunden: Videos/Fehlt.mp4", "missing"},
      {VIDEOS_LOESCHEN, "../Fehlt.mp4", 404, "Video nicht gefunden: ../Fehlt.mp4", "the last component counts"},
      {VIDEOS_LOESCHEN, nul_name, 404, nullptr, "a NUL would cut the name to x.mp4"},
      {VIDEOS_LOESCHEN, 5, 404, "Video nicht gefunden: ", "not a text"},
      {HIGHLIGHTS_LOESCHEN, "Highlights/Fehlt.mp4", 404, "Highlight-Video nicht gefunden: Highlights/Fehlt.mp4",
       "missing highlight"},
      {HIGHLIGHTS_LOESCHEN, "../Videos/x.mp4", 404, "Highlight-Video nicht gefunden: ../Videos/x.mp4",
       "a recording is no highlight"},
  };
  for (const json& endgueltig : {json(false), json(true)}) {
    for (const Verweigert& fall : faelle) {
      const Antwort antwort = post_json(server.port(), fall.route,
                                        json{{"file", fall.file}, {"endgueltig", endgueltig}}.dump());
      EXPECT_EQ(antwort.status, fall.status) << fall.grund << " " << endgueltig << ": " << antwort.koerper;
      if (fall.fehler != nullptr) {
        EXPECT_EQ(als_json(antwort)["error"], fall.fehler) << fall.grund;
      }
    }
  }
  for (const fs::path& bleibt : {draussen, videos.parent_path() / "x.mp4", videos / "x.mp4", videos / "Notiz.txt",
                                 highlights / "Notiz.txt"})
    EXPECT_TRUE(fs::is_regular_file(bleibt)) << bleibt;
  EXPECT_TRUE(fs::is_symlink(videos / "Verweis.mp4"));
  EXPECT_TRUE(im_papierkorb(orte).empty());
}

// Moves this process into a mount namespace of its own whose mounts do not
// propagate back; nullopt, or why that is not possible here (a root that is no
// mount point, as in a chroot, refuses MS_PRIVATE).
std::optional<std::string> eigener_mountraum() {
  if (::unshare(CLONE_NEWNS) != 0) return "unshare: " + std::string(std::strerror(errno));
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
    return "mount --make-rprivate /: " + std::string(std::strerror(errno));
  return std::nullopt;
}

// The stick stands in at /media/usb, mounted in this process's own mount
// namespace (eigener_mountraum) over a tmpfs on /media, so the host sees none of it.
class UsbStick {
 public:
  explicit UsbStick(const fs::path& abbild) {
    if (::mount("fieldreel-test", "/media", "tmpfs", 0, nullptr) != 0)
      throw std::runtime_error("mount: " + std::string(std::strerror(errno)));
    fs::create_directories(wurzel());
    const auto mkfs = ausfuehren({"truncate", "-s", "16M", abbild.string()});
    const auto formatiert = ausfuehren({"mkfs.ext4", "-q", "-F", abbild.string()});
    if (!mkfs.ist_erfolg() || !formatiert.ist_erfolg()) throw std::runtime_error("mkfs: " + formatiert.fehlerausgabe);
    const auto eingehaengt = ausfuehren({"mount", "-o", "loop", abbild.string(), wurzel().string()});
    if (!eingehaengt.ist_erfolg()) throw std::runtime_error("mount -o loop: " + eingehaengt.fehlerausgabe);
  }
  ~UsbStick() {
    ::umount2(wurzel().c_str(), MNT_DETACH);
    ::umount2("/media", MNT_DETACH);
  }
  static fs::path wurzel() { return "/media/usb"; }
};

TEST(AbnahmeLoeschen, StickOhnePapierkorbErstNachRueckfrageEndgueltig) {
  if (!fs::exists("/dev/loop-control")) GTEST_SKIP() << "no loop devices here (/dev/loop-control is missing)";
  if (const auto grund = eigener_mountraum()) GTEST_SKIP() << "no private mount namespace here (" << *grund << ")";
  // Before the server's threads start: a mount namespace is per process.
  GestarteterServer server;
  const fs::path abbild = server.ordner().wurzel() / "stick.img";
  const UsbStick stick(abbild);
  const fs::path auf_stick = UsbStick::wurzel() / "Videos";
  fs::create_directories(auf_stick);
  const fs::path videos = server.ordner().orte().get_videos_dir();
  fs::remove(videos);
  fs::create_directory_symlink(auf_stick, videos);
  datei_schreiben(auf_stick / "Stick.mp4", "aufnahme");
  server.starten();
  const std::uint16_t port = server.port();

  for (const json& endgueltig : {json(nullptr), json(false), json("true")}) {
    const Antwort antwort = loeschen(port, VIDEOS_LOESCHEN, "Videos/Stick.mp4", endgueltig);
    EXPECT_EQ(antwort.status, 409) << endgueltig << ": " << antwort.koerper;
    EXPECT_EQ(als_json(antwort),
              json({{"error", "Für dieses Laufwerk gibt es keinen Papierkorb."}, {"papierkorbFehlt", true}}));
    EXPECT_EQ(datei_lesen((auf_stick / "Stick.mp4").string()), "aufnahme");
  }
  for (const std::string& eintrag : ordner_inhalt(UsbStick::wurzel()))
    EXPECT_FALSE(eintrag.starts_with(".Trash")) << eintrag;
  EXPECT_TRUE(im_papierkorb(server.ordner().orte()).empty());

  const Antwort endgueltig = loeschen(port, VIDEOS_LOESCHEN, "Videos/Stick.mp4", true);
  ASSERT_EQ(endgueltig.status, 200) << endgueltig.koerper;
  EXPECT_EQ(als_json(endgueltig), json({{"ok", true}, {"papierkorb", false}}));
  EXPECT_FALSE(fs::exists(auf_stick / "Stick.mp4"));
}

}  // namespace
}  // namespace fieldreel::test
