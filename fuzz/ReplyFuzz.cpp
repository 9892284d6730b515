// Every reply handler of the online side, given any body: the first byte
// says whether the transfer succeeded (and, for a replay's verdict, whether
// the server was busy), the rest is the body.
#include "fuzz/FuzzSupport.h"
#include "online/CrossPromotion.h"
#include "online/ReplayVerdict.h"
#include "shell/Board.h"

#include <cstdint>
#include <vector>

namespace {

// Keeps what is sent and never answers: the fuzzer is the server.
class SilentClient final : public engine::HttpClient {
public:
    void send(engine::HttpRequest request) override
    {
        if (sent.size() > 64)
            sent.clear();
        sent.push_back(std::move(request));
    }
    void setConnectTimeout(std::chrono::milliseconds) override { }
    std::chrono::milliseconds connectTimeout() const override { return std::chrono::milliseconds(15000); }
    int requestsInFlight() const override { return 0; }
    std::vector<engine::HttpRequest> sent;
};

} // namespace

// The board's reply handlers, which only the online side's requests reach.
struct BoardReplies {
    static void handleAll(Board& board, engine::HttpClient* client, const engine::HttpResponse* response)
    {
        board.getUidSuccess(client, response);
        board.sendCheckAdsSuccess(client, response);
        board.submitScoreSuccess(client, response);
    }
    static void handleUid(Board& board, engine::HttpClient* client, const engine::HttpResponse* response)
    {
        board.getUidSuccess(client, response);
    }
};

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static fuzzing::LaunchedGame game(std::make_unique<SilentClient>());
    Board* board = Board::getInstance();
    engine::HttpResponse response;
    response.succeeded = size > 0 && (data[0] & 1);
    response.status = response.succeeded ? 200 : 500;
    if (size > 0)
        response.body.assign(reinterpret_cast<const char*>(data) + 1, size - 1);
    response.tag = CrossPromotion::cacheFileName("http://127.0.0.1:8989/promo/fuzz.png");
    auto& http = engine::Director::instance().httpClient();
    BoardReplies::handleAll(*board, &http, &response);
    auto& promotion = static_cast<CrossPromotion&>(*board->promotion());
    promotion.dataSuccess(&http, &response);
    promotion.imageSuccess(&http, &response);
    promotion.imageSuccess(&http, nullptr);
    BoardReplies::handleUid(*board, &http, nullptr);
    // A replay's verdict is read whatever the status; a full queue has its own.
    engine::HttpResponse verdict = response;
    if (size > 0 && (data[0] & 2))
        verdict.status = 503;
    (void)describeReplayVerdict(replayVerdictInReply(&verdict));
    game.runtime->runFrames(1);
    // What a reply stored must not break the next game: the id goes into a link.
    board->submitScore(3);
    return 0;
}
