/*
 * Follows the way from the text of the mount table to the list of search roots: decoding a field,
 * parsing lines, choosing removable drives, and merging them with settings and environment. The
 * mount tests use the constant MOUNTINFO and fixed paths, so they do not depend on the drives of
 * the computer running them. The last test does ask the real system, and therefore fixes just the
 * first three results. Umgebung holds the changed variable for as long as that test runs.
 */
#include "platform/laufwerke.hpp"

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kartenbau.hpp"

namespace fieldreel::card {
namespace {

namespace fs = std::filesystem;

TEST(MountinfoFeld, EntschluesseltOktaleFolgen) {
  struct Fall {
    std::string feld;
    std::string erwartet;
  };
  // A backslash with three octal digits stands for one byte: \040 is 4 * 8 = 32, the space.
  // \303\244 gives two bytes, which together are one UTF-8 letter. Whatever is not a full sequence
  // passes through unchanged.
  const std::vector<Fall> faelle = {
      {"/media/anna/XBOTGO\\040CARD", "/media/anna/XBOTGO CARD"},
      {"/mnt/a\\011b\\012c", "/mnt/a\tb\nc"},
      {"/mnt/rueck\\134strich", "/mnt/rueck\\strich"},
      {"/mnt/\\303\\244", "/mnt/\xC3\xA4"},
      {"/mnt/kurz\\04", "/mnt/kurz\\04"},     // too few digits stay as they are
      {"/mnt/nicht\\089", "/mnt/nicht\\089"},  // 8 and 9 are no octal digits
      {"/mnt/ende\\", "/mnt/ende\\"},
      {"/mnt/gross\\777", "/mnt/gross\\777"},  // above one byte
      {"", ""},
  };
  for (const Fall& fall : faelle) {
    EXPECT_EQ(platform::mountinfo_feld_entschluesseln(fall.feld), fall.erwartet) << fall.feld;
  }
}

// Lines as /proc/self/mountinfo shows them on a desktop with three cards in.
constexpr const char* MOUNTINFO =
    "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw,errors=remount-ro\n"
    "23 22 0:21 / /proc rw,nosuid,nodev,noexec,relatime shared:12 - proc proc rw\n"
    "24 22 0:22 / /sys rw,nosuid,nodev,noexec,relatime shared:7 - sysfs sysfs rw\n"
    "60 22 8:17 / /media/anna/XBOTGO\\040CARD rw,nosuid,nodev,relatime shared:300 - exfat /dev/sdb1 rw,uid=1000\n"
    "61 22 8:33 / /run/media/anna/FALCON rw,nosuid shared:301 master:4 - vfat /dev/sdc1 rw\n"
    "62 22 8:49 / /mnt/karte rw,relatime - vfat /dev/sdd1 rw\n"
    "63 22 0:50 / /mnt/ram rw shared:5 - tmpfs tmpfs rw,size=1024k\n"
    "64 22 8:65 / /media/usb0 rw - vfat /dev/sde1 rw\n"
    "65 22 0:51 / /run/user/1000 rw,nosuid,nodev shared:400 - tmpfs tmpfs rw\n"
    "66 22 8:81 / /media/bert/FREMD rw - vfat /dev/sdf1 rw\n"
    "67 22 8:97 / /boot/efi rw,relatime shared:30 - vfat /dev/sda2 rw\n"
    "68 22 8:98 / /media/anna rw - ext4 /dev/sdg1 rw\n"
    "69 60 8:113 / /media/anna/XBOTGO\\040CARD/tiefer rw - vfat /dev/sdh1 rw\n"
    "70 22 0:53 / /mnt/auto rw - autofs systemd-1 rw,fd=30\n"
    "71 22 8:17 / /media/anna/XBOTGO\\040CARD rw - exfat /dev/sdb1 rw\n"
    "72 22 8:129 / /mnt/tab\\011name rw - vfat /dev/sdi1 rw\n"
    "kaputte Zeile ohne Trenner\n"
    "73 22 8:1 / /mnt/halb rw - vfat\n"
    "74 22 0:60 /kopie /run/media/anna/NTFS\\040Platte rw - fuseblk /dev/sdj1 rw";

TEST(Mountinfo, LiestGueltigeZeilenUndUeberspringtKaputte) {
  const std::vector<platform::Einhaengung> eintraege = platform::mountinfo_lesen(MOUNTINFO);
  // Of the 19 lines two drop out: the one without a separator, and entry 73, which has no source
  // after its file system. The last line counts although no newline ends it. Nothing is filtered
  // by place or type yet, so "/" and /proc are among the 17.
  ASSERT_EQ(eintraege.size(), 17U);
  EXPECT_EQ(eintraege[0].einhaengepunkt, "/");
  EXPECT_EQ(eintraege[0].dateisystem, "ext4");
  EXPECT_EQ(eintraege[0].quelle, "/dev/sda1");
  EXPECT_EQ(eintraege[3].einhaengepunkt, "/media/anna/XBOTGO CARD");
  EXPECT_EQ(eintraege[3].dateisystem, "exfat");
  // Two optional fields before the separator.
  EXPECT_EQ(eintraege[4].einhaengepunkt, "/run/media/anna/FALCON");
  EXPECT_EQ(eintraege[4].quelle, "/dev/sdc1");
  EXPECT_EQ(eintraege[16].einhaengepunkt, "/run/media/anna/NTFS Platte");
  EXPECT_EQ(eintraege[16].dateisystem, "fuseblk");
  EXPECT_TRUE(platform::mountinfo_lesen("").empty());
}

TEST(Mountinfo, WaehltNurWechseldatentraegerOrte) {
  // Results keep the order of the table. /mnt/ram and /mnt/auto lie in a suitable place but are
  // dropped for their file systems, tmpfs and autofs. /media/bert/FREMD belongs to another user,
  // /media/anna is the user's own parent folder, and tiefer lies inside a card. Entry 71 repeats
  // the mount point of entry 60, which is listed once.
  const std::vector<fs::path> erwartet = {"/media/anna/XBOTGO CARD", "/run/media/anna/FALCON", "/mnt/karte",
                                          "/media/usb0", "/mnt/tab\tname", "/run/media/anna/NTFS Platte"};
  EXPECT_EQ(platform::laufwerke_aus_mountinfo(MOUNTINFO, "anna"), erwartet);
}

TEST(Mountinfo, OrteEinesBenutzers) {
  struct Fall {
    std::string pfad;
    std::string benutzer;
    bool erwartet;
  };
  // A drive sits exactly one name below /mnt or /media, or below the user's folder in /media or
  // /run/media. Paths with dot parts, doubled or trailing slashes are refused, not tidied up;
  // /mnt/../etc would otherwise lead out of /mnt. Without a user name /run/media offers no place,
  // while /media/KARTE still does.
  const std::vector<Fall> faelle = {
      {"/media/anna/KARTE", "anna", true},
      {"/run/media/anna/KARTE", "anna", true},
      {"/media/KARTE", "anna", true},
      {"/mnt/KARTE", "anna", true},
      {"/media/bert/KARTE", "anna", false},
      {"/run/media/bert/KARTE", "anna", false},
      {"/media/anna", "anna", false},
      {"/media/anna/KARTE/tiefer", "anna", false},
      {"/", "anna", false},
      {"/mnt", "anna", false},
      {"/media", "anna", false},
      {"/home/anna/KARTE", "anna", false},
      {"/run/user/1000", "anna", false},
      {"/mnt/../etc", "anna", false},
      {"/mnt/./x", "anna", false},
      {"/mnt//x", "anna", false},
      {"/mnt/x/", "anna", false},
      {"mnt/x", "anna", false},
      {"/run/media/anna/KARTE", "", false},
      {"/media/KARTE", "", true},
  };
  for (const Fall& fall : faelle) {
    EXPECT_EQ(platform::ist_laufwerks_ort(fall.pfad, fall.benutzer), fall.erwartet) << fall.pfad << " / " << fall.benutzer;
  }
}

TEST(Suchwurzeln, ListeMitDoppelpunkten) {
  const std::vector<fs::path> erwartet = {"/a/b", "/c", "/d e"};
  // Empty and relative parts are skipped and trailing slashes removed. /a/b/ thereby equals the
  // first entry and is dropped as a duplicate, which leaves three.
  EXPECT_EQ(platform::wurzeln_aus_liste("/a/b::relativ:/c/:/a/b/:/d e:"), erwartet);
  EXPECT_TRUE(platform::wurzeln_aus_liste("").empty());
}

// Sets an environment variable for one test and restores it.
class Umgebung {
 public:
  Umgebung(const char* name, const std::string& wert) : name_(name) {
    // Copied because setenv may invalidate the pointer. If the variable was not set, alt_ stays
    // empty, so the destructor can tell that from a variable set to an empty text.
    if (const char* alt = std::getenv(name)) alt_ = alt;
    setenv(name, wert.c_str(), 1);
  }
  ~Umgebung() {
    if (alt_) {
      setenv(name_, alt_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  // Only the pointer is kept, so the name must outlive this object.
  const char* name_;
  std::optional<std::string> alt_;
};

TEST(Suchwurzeln, EinstellungUndUmgebungKommenVorDenLaufwerken) {
  test::TempOrdner temp;
  const fs::path einstellung = temp.ordner("aus-einstellung");
  const fs::path eins = temp.ordner("eins");
  const fs::path zwei = temp.ordner("zwei");
  // The list mixes usable folders with a missing one, a relative one, a trailing slash and a
  // repeat of the settings folder. Expected are einstellung, eins, zwei: settings come first, and
  // the repeat at the end neither moves nor doubles that entry.
  Umgebung umgebung(platform::KARTEN_WURZELN_VARIABLE, eins.string() + ":" + (temp.pfad() / "fehlt").string() +
                                                 ":relativ:" + zwei.string() + "/:" + einstellung.string());
  const std::vector<fs::path> gefunden = platform::bereite_laufwerke({einstellung, "relativ/x"});
  ASSERT_GE(gefunden.size(), 3U);
  EXPECT_EQ(gefunden[0], einstellung);
  EXPECT_EQ(gefunden[1], eins);
  EXPECT_EQ(gefunden[2], zwei);
  // From index 3 on come drives of the computer running the test, which cannot be predicted, so
  // the loop only checks what must not appear there.
  for (std::size_t i = 3; i < gefunden.size(); ++i) {
    EXPECT_NE(gefunden[i], einstellung);
    EXPECT_NE(gefunden[i], temp.pfad() / "fehlt");
    EXPECT_NE(gefunden[i], fs::path("/"));
  }
}

}  // namespace
}  // namespace fieldreel::card
