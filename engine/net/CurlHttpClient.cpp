// GET and POST transfers on one libcurl multi handle, driven by a network thread of
// its own; the reply call-backs never leave the main thread.
#include "engine/net/CurlHttpClient.h"

#include "engine/Log.h"

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <curl/curl.h>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

namespace engine {

namespace {

// What the network thread needs of a request: the call-back stays behind, so
// that whatever it holds is copied, run and released on the main thread only.
struct TransferOrder {
    std::uint64_t id = 0;
    std::string url;
    std::optional<HttpBody> body;
    std::chrono::milliseconds connectTimeout {};
    std::chrono::milliseconds transferTimeout {};
};

// The url and tag of the response are filled in on the main thread.
struct TransferResult {
    std::uint64_t id = 0;
    HttpResponse response;
};

// One transfer on the network thread, from its start to its result.
struct Transfer {
    std::uint64_t id = 0;
    CURL* handle = nullptr;
    // What a POST sends and its headers: curl reads both while the transfer
    // runs without copying them, so they live as long as the handle.
    std::optional<HttpBody> requestBody;
    curl_slist* headers = nullptr;
    std::string body;
    bool bodyTooLarge = false;
    char errorBuffer[CURL_ERROR_SIZE] = {};

    Transfer() = default;
    Transfer(const Transfer&) = delete;
    Transfer& operator=(const Transfer&) = delete;
    ~Transfer() { curl_slist_free_all(headers); }
};

// The schemes a URL may name, for the request and for any redirect: a
// promotion image's URL comes from the server, and must not reach files.
constexpr const char* allowedProtocols = "http,https";

// The network thread sleeps at most this long when nothing happens; send and
// the destructor wake it at once, so it matters only as a safety net.
constexpr int idlePollMilliseconds = 1000;

void initializeCurlOnce()
{
    // curl_global_init must run once, before any other curl call and not
    // concurrently with one; a function-local static gives both. It is kept
    // until the process ends.
    static const CURLcode result = curl_global_init(CURL_GLOBAL_DEFAULT);
    if (result != CURLE_OK)
        LOG_ERROR("http: libcurl did not start: %s", curl_easy_strerror(result));
}

size_t appendToBody(char* data, size_t size, size_t count, void* userData)
{
    auto* transfer = static_cast<Transfer*>(userData);
    size_t length = size * count;
    if (length > CurlHttpClient::maximumBodySize - transfer->body.size()) {
        transfer->bodyTooLarge = true;
        return 0; // less than length: curl ends the transfer with CURLE_WRITE_ERROR
    }
    transfer->body.append(data, length);
    return length;
}

// The body and its type; the body stays in the transfer, which curl reads
// it from.
CURLcode configurePost(Transfer& transfer)
{
    const HttpBody& body = *transfer.requestBody;
    assert(body.contentType.find_first_of("\r\n") == std::string::npos && "a content type is one header line");
    const std::string contentType = "Content-Type: " + body.contentType;
    transfer.headers = curl_slist_append(transfer.headers, contentType.c_str());
    // No "Expect: 100-continue": it costs a round trip, or a second's wait on
    // a server that does not answer it, for a body of a few hundred bytes.
    if (transfer.headers)
        transfer.headers = curl_slist_append(transfer.headers, "Expect:");
    if (!transfer.headers)
        return CURLE_OUT_OF_MEMORY;
    const CURLcode results[] = {
        curl_easy_setopt(transfer.handle, CURLOPT_POST, 1L),
        curl_easy_setopt(transfer.handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.bytes.size())),
        curl_easy_setopt(transfer.handle, CURLOPT_POSTFIELDS, body.bytes.data()),
        curl_easy_setopt(transfer.handle, CURLOPT_HTTPHEADER, transfer.headers),
    };
    for (CURLcode result : results) {
        if (result != CURLE_OK)
            return result;
    }
    return CURLE_OK;
}

CURLcode configure(Transfer& transfer, const TransferOrder& order)
{
    CURL* handle = transfer.handle;
    if (transfer.requestBody) {
        if (CURLcode posted = configurePost(transfer); posted != CURLE_OK)
            return posted;
    }
    // Every option is set; the first that failed is reported, and a transfer
    // whose restrictions did not all apply does not start.
    const CURLcode results[] = {
        curl_easy_setopt(handle, CURLOPT_URL, order.url.c_str()),
        transfer.requestBody ? CURLE_OK : curl_easy_setopt(handle, CURLOPT_HTTPGET, 1L),
#if LIBCURL_VERSION_NUM >= 0x075500
        curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, allowedProtocols),
        curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, allowedProtocols),
#else
        curl_easy_setopt(handle, CURLOPT_PROTOCOLS, static_cast<long>(CURLPROTO_HTTP | CURLPROTO_HTTPS)),
        curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS, static_cast<long>(CURLPROTO_HTTP | CURLPROTO_HTTPS)),
#endif
        curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L),
        // No signal handlers of curl's own: they are process-wide, and the
        // network thread is not the only thread.
        curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L),
        curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(order.connectTimeout.count())),
        curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(order.transferTimeout.count())),
        // Refuses an announced length over the limit before any byte of the
        // body; appendToBody catches a body that announces none.
        curl_easy_setopt(handle, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(CurlHttpClient::maximumBodySize)),
        curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, appendToBody),
        curl_easy_setopt(handle, CURLOPT_WRITEDATA, &transfer),
        curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, transfer.errorBuffer),
    };
    for (CURLcode result : results) {
        if (result != CURLE_OK)
            return result;
    }
    return CURLE_OK;
}

std::string describeFailure(CURLcode result, const Transfer& transfer)
{
    if (transfer.bodyTooLarge || result == CURLE_FILESIZE_EXCEEDED)
        return "the body is larger than " + std::to_string(CurlHttpClient::maximumBodySize) + " bytes";
    if (transfer.errorBuffer[0] != '\0')
        return transfer.errorBuffer;
    return curl_easy_strerror(result);
}

// Retry-After in seconds, up to a day; a date or anything else is none.
int retryAfterOf(Transfer& transfer)
{
    curl_header* header = nullptr;
    if (curl_easy_header(transfer.handle, "Retry-After", 0, CURLH_HEADER, -1, &header) != CURLHE_OK || !header
        || !header->value)
        return 0;
    constexpr long aDay = 24 * 60 * 60;
    long seconds = 0;
    const char* digit = header->value;
    if (*digit == '\0')
        return 0;
    for (; *digit; ++digit) {
        if (*digit < '0' || *digit > '9')
            return 0;
        seconds = std::min(aDay, seconds * 10 + (*digit - '0'));
    }
    return static_cast<int>(seconds);
}

TransferResult makeResult(Transfer& transfer, CURLcode result)
{
    TransferResult finished;
    finished.id = transfer.id;
    HttpResponse& response = finished.response;
    curl_easy_getinfo(transfer.handle, CURLINFO_RESPONSE_CODE, &response.status);
    if (result != CURLE_OK) {
        // A body cut short is not handed on: no caller could tell it apart.
        response.errorMessage = describeFailure(result, transfer);
    } else if (response.status < 200 || response.status > 299) {
        response.errorMessage = "status " + std::to_string(response.status);
        response.body = std::move(transfer.body);
        response.retryAfter = retryAfterOf(transfer);
    } else {
        response.succeeded = true;
        response.body = std::move(transfer.body);
    }
    return finished;
}

TransferResult makeFailure(std::uint64_t id, std::string message)
{
    TransferResult failed;
    failed.id = id;
    failed.response.errorMessage = std::move(message);
    return failed;
}

} // namespace

// The requests sent and not yet answered, by id; main thread only.
struct CurlHttpClient::PendingReplies {
    std::uint64_t nextId = 1;
    std::unordered_map<std::uint64_t, HttpRequest> requests;

    void deliver(TransferResult finished)
    {
        auto found = requests.find(finished.id);
        assert(found != requests.end() && "each transfer reports once");
        HttpRequest request = std::move(found->second);
        // Out of the table before the call-back runs: it may send the next
        // request, and requestsInFlight no longer counts this one.
        requests.erase(found);
        HttpResponse& response = finished.response;
        response.url = std::move(request.url);
        response.tag = std::move(request.tag);
        if (!response.succeeded)
            LOG_WARNING("http: %s %s (%s) failed: %s", request.method(), response.url.c_str(), response.tag.c_str(),
                response.errorMessage.c_str());
        if (request.onReply)
            request.onReply(response);
    }
};

// Owns the multi handle and the thread that drives it. start() is called on
// the main thread; everything else of a transfer happens on the network thread.
class CurlHttpClient::NetworkThread {
public:
    // Called on the network thread, once for each order that ends before
    // the destructor runs.
    using FinishedHandler = std::function<void(TransferResult)>;

    explicit NetworkThread(FinishedHandler onFinished)
        : onFinished_(std::move(onFinished))
        , multi_(curl_multi_init())
        , thread_([this] { run(); })
    {
        assert(multi_ && "libcurl is out of memory");
    }

    // Transfers still running are dropped without a result, orders not yet
    // started are forgotten.
    ~NetworkThread()
    {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        curl_multi_wakeup(multi_);
        thread_.join();
        curl_multi_cleanup(multi_);
    }

    NetworkThread(const NetworkThread&) = delete;
    NetworkThread& operator=(const NetworkThread&) = delete;

    void start(TransferOrder order)
    {
        {
            std::lock_guard lock(mutex_);
            orders_.push_back(std::move(order));
        }
        curl_multi_wakeup(multi_);
    }

private:
    void run()
    {
        std::vector<TransferOrder> orders;
        while (takeOrders(orders)) {
            for (TransferOrder& order : orders)
                begin(std::move(order));
            orders.clear();
            int running = 0;
            curl_multi_perform(multi_, &running);
            finishCompleted();
            // Returns when a socket is ready, curl's own timer is due or
            // start() or the destructor calls curl_multi_wakeup.
            curl_multi_poll(multi_, nullptr, 0, idlePollMilliseconds, nullptr);
        }
        dropAll();
    }

    // False once the client is being destroyed.
    bool takeOrders(std::vector<TransferOrder>& orders)
    {
        std::lock_guard lock(mutex_);
        if (stopping_)
            return false;
        orders.swap(orders_);
        return true;
    }

    void begin(TransferOrder order)
    {
        auto transfer = std::make_unique<Transfer>();
        transfer->id = order.id;
        transfer->requestBody = std::move(order.body);
        transfer->handle = curl_easy_init();
        if (!transfer->handle) {
            onFinished_(makeFailure(order.id, "libcurl could not make a transfer"));
            return;
        }
        if (CURLcode configured = configure(*transfer, order); configured != CURLE_OK) {
            curl_easy_cleanup(transfer->handle);
            onFinished_(makeFailure(order.id, curl_easy_strerror(configured)));
            return;
        }
        if (CURLMcode added = curl_multi_add_handle(multi_, transfer->handle); added != CURLM_OK) {
            curl_easy_cleanup(transfer->handle);
            onFinished_(makeFailure(order.id, curl_multi_strerror(added)));
            return;
        }
        CURL* handle = transfer->handle;
        transfers_.emplace(handle, std::move(transfer));
    }

    void finishCompleted()
    {
        int messagesLeft = 0;
        while (CURLMsg* message = curl_multi_info_read(multi_, &messagesLeft)) {
            if (message->msg != CURLMSG_DONE)
                continue;
            // The message is gone once its handle leaves the multi handle.
            CURL* handle = message->easy_handle;
            CURLcode result = message->data.result;
            auto found = transfers_.find(handle);
            assert(found != transfers_.end());
            std::unique_ptr<Transfer> transfer = std::move(found->second);
            transfers_.erase(found);
            curl_multi_remove_handle(multi_, handle);
            TransferResult finished = makeResult(*transfer, result);
            curl_easy_cleanup(handle);
            onFinished_(std::move(finished));
        }
    }

    void dropAll()
    {
        for (auto& [handle, transfer] : transfers_) {
            curl_multi_remove_handle(multi_, handle);
            curl_easy_cleanup(handle);
        }
        transfers_.clear();
    }

    FinishedHandler onFinished_;
    CURLM* multi_;
    std::mutex mutex_;
    std::vector<TransferOrder> orders_; // guarded by mutex_
    bool stopping_ = false; // guarded by mutex_
    std::unordered_map<CURL*, std::unique_ptr<Transfer>> transfers_; // network thread only
    // Last, so that it starts after every field it reads is built.
    std::thread thread_;
};

CurlHttpClient::CurlHttpClient(TaskPoster postToMainThread)
    : pendingReplies_(std::make_shared<PendingReplies>())
{
    assert(postToMainThread);
    initializeCurlOnce();
    std::weak_ptr<PendingReplies> replies = pendingReplies_;
    auto post = [postToMainThread = std::move(postToMainThread), replies](TransferResult finished) {
        postToMainThread([replies, finished = std::move(finished)]() mutable {
            // Held for the whole delivery, so that a call-back that destroys
            // the client does not pull the table from under it.
            if (std::shared_ptr<PendingReplies> alive = replies.lock())
                alive->deliver(std::move(finished));
        });
    };
    networkThread_ = std::make_unique<NetworkThread>(std::move(post));
}

CurlHttpClient::~CurlHttpClient()
{
    // The thread first: once it is joined nothing more is posted, and the
    // tasks already queued find the table gone.
    networkThread_.reset();
    pendingReplies_.reset();
}

void CurlHttpClient::send(HttpRequest request)
{
    std::uint64_t id = pendingReplies_->nextId++;
    LOG_DEBUG("http: %s %s (%s)", request.method(), request.url.c_str(), request.tag.c_str());
    TransferOrder order { id, request.url, request.body, connectTimeout_, transferTimeout_ };
    pendingReplies_->requests.emplace(id, std::move(request));
    networkThread_->start(std::move(order));
}

void CurlHttpClient::setConnectTimeout(std::chrono::milliseconds timeout)
{
    // curl would read 0 as its own default of 300 s.
    assert(timeout.count() > 0);
    connectTimeout_ = timeout;
}

void CurlHttpClient::setTransferTimeout(std::chrono::milliseconds timeout)
{
    assert(timeout.count() > 0);
    transferTimeout_ = timeout;
}

std::chrono::milliseconds CurlHttpClient::connectTimeout() const
{
    return connectTimeout_;
}

int CurlHttpClient::requestsInFlight() const
{
    return static_cast<int>(pendingReplies_->requests.size());
}

} // namespace engine
