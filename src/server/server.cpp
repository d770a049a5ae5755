#include "server/server.hpp"

#include "server/antwort.hpp"
#include "server/http/auslieferungen.hpp"
#include "server/http/http_kern.hpp"
#include "server/routen.hpp"

namespace fieldreel {

namespace {

// The local server: the HTTP core with the API's routes, local-only.
class LokalerServer final : public Server {
 public:
  LokalerServer(Dienste& dienste, std::uint16_t port, const std::string& host)
      : auslieferungen_(std::make_shared<http::Auslieferungen>()),
        kern_(dienste.orte, auslieferungen_,
              api_verteiler(std::make_shared<Kontext>(Kontext{dienste, auslieferungen_})), http::HttpOptionen{},
              host, port) {}

  void serve_forever() override { kern_.serve_forever(); }
  void shutdown() override { kern_.shutdown(); }
  std::uint16_t port() const override { return kern_.port(); }

 private:
  std::shared_ptr<http::Auslieferungen> auslieferungen_;  // shared with the cast server once it exists
  http::HttpKern kern_;
};

}  // namespace

std::unique_ptr<Server> create_server(Dienste& dienste, std::uint16_t port, const std::string& host) {
  // The start-up clean-ups and worker threads run here, in their order, as their
  // subsystems arrive: stale working files of the video folder, orphaned previews,
  // render leftovers, the photo and sponsor caches, the transfer client's version,
  // the upload-version queue, then the four workers. Binding comes last.
  return std::make_unique<LokalerServer>(dienste, port, host);
}

}  // namespace fieldreel
