// Query parameters read by name, decoded as HTML forms encode them.
#include <gtest/gtest.h>

#include "server/http/abfrage.hpp"

namespace fieldreel::test {
namespace {

struct AbfrageFall {
  const char* abfrage;
  const char* name;
  const char* erwartet;
};

TEST(Abfrageparameter, WerteNachNamen) {
  const AbfrageFall faelle[] = {
      {"file=a.mp4", "file", "a.mp4"},
      {"file=Spiel+gegen+Musterstadt.mp4", "file", "Spiel gegen Musterstadt.mp4"},
      {"file=Spiel%20vom%2012.5.mp4", "file", "Spiel vom 12.5.mp4"},
      {"file=M%C3%BChle%2BSohn.mp4", "file", "M\xC3\xBChle+Sohn.mp4"},
      {"file=a%2Fb%5Cc%3Fd%26e%3Df%23g", "file", "a/b\\c?d&e=f#g"},
      {"file=%41%4a%4A", "file", "AJJ"},
      // Of a repeated parameter the first counts, even when it is empty.
      {"file=erst.mp4&file=zweit.mp4", "file", "erst.mp4"},
      {"file=&file=zweit.mp4", "file", ""},
      // Absent, empty and without "=" read as empty text.
      {"", "file", ""},
      {"id=7", "file", ""},
      {"file=", "file", ""},
      {"file", "file", ""},
      {"&&file=x&&", "file", "x"},
      // Names compare exactly after decoding.
      {"File=x", "file", ""},
      {"fi%6Ce=x", "file", "x"},
      {"mein+name=x", "mein name", "x"},
      // Only the first "=" separates; a fragment still attached is ignored.
      {"code=a=b", "code", "a=b"},
      {"file=x.mp4#stelle", "file", "x.mp4"},
      // A "%" without two hexadecimal digits stays as it is.
      {"file=100%", "file", "100%"},
      {"file=%zz%4", "file", "%zz%4"},
      {"file=%", "file", "%"},
      // Bytes that are not UTF-8 become U+FFFD, one per byte.
      {"file=%FF.mp4", "file", "\xEF\xBF\xBD.mp4"},
      {"file=%C3", "file", "\xEF\xBF\xBD"},
      {"file=%C0%AF", "file", "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"file=%ED%A0%80", "file", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"file=%F0%9F%8E%A5", "file", "\xF0\x9F\x8E\xA5"},
  };
  for (const auto& fall : faelle) {
    const http::Abfrageparameter parameter(fall.abfrage);
    EXPECT_EQ(parameter.wert(fall.name), fall.erwartet) << fall.abfrage << " / " << fall.name;
  }
}

// A decoded NUL stays a byte of the value; the handlers refuse such names.
TEST(Abfrageparameter, NulBleibtImWert) {
  EXPECT_EQ(http::Abfrageparameter("file=a%00b").wert("file"), std::string("a\0b", 3));
}

TEST(Abfrageparameter, MehrereNamenNebeneinander) {
  const http::Abfrageparameter parameter("file=a.mp4&id=12&datei=sicherung+1.json");
  EXPECT_EQ(parameter.wert("file"), "a.mp4");
  EXPECT_EQ(parameter.wert("id"), "12");
  EXPECT_EQ(parameter.wert("datei"), "sicherung 1.json");
  EXPECT_EQ(parameter.wert("fehlt"), "");
}

}  // namespace
}  // namespace fieldreel::test
