/*
 * Receives an uploaded file over HTTP into memory and hands it to an import function together with
 * its name header. Peer and announced length are checked before a byte of the body is read, and
 * the import runs only once the announced number of bytes has arrived.
 */
#include "server/musik_transport.hpp"

#include <vector>

#include "server/http/anfrage.hpp"
#include "server/http/herkunft.hpp"

namespace fieldreel::server {

Antwort musik_eigen_annehmen(http::Anfrage& anfrage, const MusikImport& importieren) {
  if (!anfrage.von_hier()) {
    anfrage.rest_nach_antwort_verwerfen();
    return handler_fehler(403, http::NUR_EIGENE_OBERFLAECHE);
  }
  const auto laenge = anfrage.content_length();
  if (!laenge || *laenge == 0 || *laenge > musik::MUSIK_EIGEN_MAX_BYTES) {
    anfrage.rest_nach_antwort_verwerfen();
    // A positive length can only get here by being too large; absent and 0 share the other answer.
    return laenge && *laenge > 0 ? musik::musik_eigen_zu_gross() : musik::musik_eigen_leer();
  }
  std::string daten;
  std::vector<char> block(MUSIK_LESE_BLOCK_BYTES);
  const Antwort unvollstaendig =
      handler_fehler(400, "Die Datei kam nicht vollständig an.", "musik_eigen_format");
  try {
    while (daten.size() < *laenge) {
      // Never asks for more than is still due: 2500000 bytes need at least three reads, of
      // 1048576, 1048576 and 402848.
      const std::size_t gewuenscht =
          static_cast<std::size_t>(std::min<std::uint64_t>(block.size(), *laenge - daten.size()));
      const std::size_t n = anfrage.lies_koerper(block.data(), gewuenscht);
      if (n == 0) return unvollstaendig;
      daten.append(block.data(), n);
    }
  } catch (const boost::system::system_error&) {
    return unvollstaendig;
  }
  std::optional<std::string> dateiname;
  if (const auto kopf = anfrage.kopfwert("X-Dateiname")) dateiname = std::string(*kopf);
  return importieren(std::move(daten), std::move(dateiname));
}

Antwort musik_eigen_route(http::Anfrage& anfrage, musik::EigeneMusikLager& lager) {
  // Capturing lager by reference is enough, since the import is called before musik_eigen_annehmen
  // returns.
  return musik_eigen_annehmen(anfrage, [&lager](std::string daten, std::optional<std::string> dateiname) {
    return lager.aufnehmen(daten, dateiname);
  });
}

}  // namespace fieldreel::server
