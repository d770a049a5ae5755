/*
 * Tests a proposed stem rule by rule and hands back the message for the first rule it breaks. The
 * tests for control characters, reserved names and the byte limit can also be called alone. Names
 * are only read, and the disk is not touched.
 */
#include "library/dateiname.hpp"

#include "common/text.hpp"

namespace fieldreel::library {

namespace {

bool hat_verbotenes_zeichen(std::string_view stamm) {
  constexpr std::string_view verboten = "<>:\"/\\|?*";
  if (hat_steuerzeichen(stamm)) return true;
  return stamm.find_first_of(verboten) != std::string_view::npos;
}

}  // namespace

bool hat_steuerzeichen(std::string_view name) {
  for (char zeichen : name) {
    // The bytes of an umlaut are 0x80 and up; as a signed char they would be negative and count as
    // below 0x20.
    const auto byte = static_cast<unsigned char>(zeichen);
    if (byte < 0x20 || byte == 0x7F) return true;
  }
  return false;
}

bool ist_windows_reserviert(std::string_view stamm) {
  const std::string klein_stamm = klein(stamm);
  for (std::string_view name : WINDOWS_RESERVIERT) {
    if (klein_stamm == klein(name)) return true;
  }
  return false;
}

std::optional<std::string> pruefe_dateiname(std::string_view stamm) {
  if (stamm.empty()) return NAME_LEER;
  if (!ist_gueltiges_utf8(stamm)) return NAME_UNGUELTIG_UTF8;
  if (anzahl_zeichen_utf8(stamm) > LAENGSTER_STAMM_ZEICHEN) return NAME_ZU_LANG;
  // The longest ending takes 13 bytes, which leaves 242 for the stem: 100 characters of three
  // bytes pass the count above but fail here.
  if (stamm.size() + LAENGSTER_NAMENSZUSATZ.size() > LAENGSTER_NAME_BYTES) return NAME_ZU_LANG_BYTES;
  if (hat_verbotenes_zeichen(stamm)) return NAME_VERBOTENE_ZEICHEN;
  if (ist_windows_reserviert(stamm)) return "\"" + std::string(stamm) + "\" ist unter Windows ein reservierter Name.";
  // back() needs the empty stem to have returned above.
  if (stamm.back() == '.' || stamm.back() == ' ') return NAME_ENDET_PUNKT;
  return std::nullopt;
}

bool passt_in_namensgrenze(std::string_view name) { return name.size() <= LAENGSTER_NAME_BYTES; }

}  // namespace fieldreel::library
