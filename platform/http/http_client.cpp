#include "platform/http/http_client.h"

#include <curl/curl.h>

#include <algorithm>
#include <cassert>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>

#include "platform/core/log.h"

namespace ls {

namespace {

const char* const kRedacted = "<redacted>";

bool EqualsIgnoringCase(const std::string& a, const char* b) {
  std::size_t i = 0;
  for (; i < a.size() && b[i] != '\0'; ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  }
  return i == a.size() && b[i] == '\0';
}

bool IsSecretHeader(const std::string& name) {
  return EqualsIgnoringCase(name, "X-Api-Key") || EqualsIgnoringCase(name, "Authorization") ||
         EqualsIgnoringCase(name, "Proxy-Authorization");
}

// The dump is written as JSON, which refuses text that is not UTF-8; a server may send anything.
std::string ValidUtf8(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  for (std::size_t i = 0; i < n;) {
    const unsigned char c = p[i];
    std::size_t length = c < 0x80           ? 1
                         : (c >> 5) == 0x6  ? 2
                         : (c >> 4) == 0xE  ? 3
                         : (c >> 3) == 0x1E ? 4
                                            : 0;
    bool ok = length != 0 && i + length <= n;
    for (std::size_t k = 1; ok && k < length; ++k) ok = (p[i + k] & 0xC0) == 0x80;
    if (ok && length > 1) {
      // Overlong forms, surrogates and values past U+10FFFF are refused by JSON writers too.
      unsigned cp = c & (0xFF >> (length + 1));
      for (std::size_t k = 1; k < length; ++k) cp = (cp << 6) | (p[i + k] & 0x3F);
      static const unsigned kMin[] = {0, 0, 0x80, 0x800, 0x10000};
      ok = cp >= kMin[length] && cp <= 0x10FFFF && (cp < 0xD800 || cp > 0xDFFF);
    }
    if (ok) {
      out.append(text, i, length);
      i += length;
    } else {
      out += "\xEF\xBF\xBD";
      ++i;
    }
  }
  return out;
}

bool ReadWholeFile(const std::string& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream text;
  text << in.rdbuf();
  out = text.str();
  return !in.bad();
}

void InitCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// The bundle that curl would use on its own: the one it was built with, else Debian's.
std::string DefaultSystemBundle() {
  std::string path;
  if (CURL* probe = curl_easy_init()) {
    char* builtIn = nullptr;
    if (curl_easy_getinfo(probe, CURLINFO_CAINFO, &builtIn) == CURLE_OK && builtIn) path = builtIn;
    curl_easy_cleanup(probe);
  }
  return path.empty() ? "/etc/ssl/certs/ca-certificates.crt" : path;
}

long ToMilliseconds(double seconds) {
  return seconds <= 0 ? 0 : std::max(1L, static_cast<long>(seconds * 1000.0));
}

}  // namespace

const char* HttpResultName(HttpResult result) {
  switch (result) {
    case HttpResult::InProgress:
      return "inProgress";
    case HttpResult::Success:
      return "success";
    case HttpResult::ConnectionError:
      return "connectionError";
    case HttpResult::ProtocolError:
      return "protocolError";
    case HttpResult::DataError:
      return "dataError";
  }
  return "inProgress";
}

struct HttpTransfer {
  CURL* easy = nullptr;
  curl_slist* headers = nullptr;
  char errorBuffer[CURL_ERROR_SIZE] = {};
  std::size_t maxResponseBytes = 0;
  bool cutOff = false;
  // curl reports success for an answer whose connection closed inside the headers; only the
  // blank line that ends the last header block shows that the answer is whole.
  bool headersEnded = false;

  ~HttpTransfer() {
    if (easy) curl_easy_cleanup(easy);
    if (headers) curl_slist_free_all(headers);
  }

  static std::size_t OnData(char* data, std::size_t size, std::size_t count, void* user) {
    auto* request = static_cast<HttpRequest*>(user);
    HttpTransfer& self = *request->transfer_;
    const std::size_t total = size * count;
    const std::size_t room = self.maxResponseBytes - request->responseText_.size();
    if (total > room) {
      // Keeping what fits lets the record show the start of the oversized answer; returning
      // less than was offered makes curl abort the transfer.
      request->responseText_.append(data, room);
      self.cutOff = true;
      return 0;
    }
    request->responseText_.append(data, total);
    return total;
  }

  // curl hands over one whole header line per call, status lines of interim (1xx) answers too.
  static std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* user) {
    auto* request = static_cast<HttpRequest*>(user);
    const std::size_t total = size * count;
    const std::string_view line(data, total);
    if (line.starts_with("HTTP/")) {
      request->transfer_->headersEnded = false;
    } else if (line == "\r\n" || line == "\n") {
      request->transfer_->headersEnded = true;
    }
    return total;
  }
};

HttpRequest::HttpRequest(HttpRequestParams params) : params_(std::move(params)) {}
HttpRequest::~HttpRequest() = default;

struct HttpClient::Impl {
  CURLM* multi = nullptr;
  std::vector<std::shared_ptr<HttpRequest>> sent;
  std::vector<HttpRequest*> active;

  // The trust store handed to curl when extra certificates are asked for. A CA blob replaces
  // curl's CA file rather than adding to it, so the blob carries the system bundle too.
  std::string blobFor;
  std::string blob;
  bool blobReady = false;

  // False when the extra bundle cannot be read: the request then fails instead of quietly
  // running with less trust than the player configured.
  bool PrepareBlob(const std::string& extraPath, const std::string& systemPath,
                   std::string& problem) {
    const std::string key = systemPath + '\n' + extraPath;
    if (blobReady && blobFor == key) return true;
    std::string extra;
    if (!ReadWholeFile(extraPath, extra)) {
      problem = "cannot read the CA bundle " + extraPath;
      return false;
    }
    if (extra.find("-----BEGIN CERTIFICATE-----") == std::string::npos) {
      problem = "the CA bundle " + extraPath + " holds no PEM certificate";
      return false;
    }
    std::string system;
    if (!ReadWholeFile(systemPath, system))
      Log::Warning("HTTP: system CA bundle " + systemPath + " is missing; trusting only " +
                   extraPath);
    blob = std::move(system);
    if (!blob.empty() && blob.back() != '\n') blob += '\n';
    blob += extra;
    blobFor = key;
    blobReady = true;
    return true;
  }
};

HttpClient::HttpClient() : impl_(std::make_unique<Impl>()) {
  InitCurlOnce();
  impl_->multi = curl_multi_init();
  assert(impl_->multi && "curl_multi_init failed");
}

HttpClient::~HttpClient() {
  for (HttpRequest* request : impl_->active) {
    curl_multi_remove_handle(impl_->multi, request->transfer_->easy);
    request->transfer_.reset();
    request->result_ = HttpResult::ConnectionError;
    request->error_ = "the HTTP client shut down before the answer arrived";
  }
  impl_->active.clear();
  curl_multi_cleanup(impl_->multi);
}

std::string HttpClient::CaBundleFromEnvironment() {
  const char* value = std::getenv("LOCKSHOT_CA_BUNDLE");
  return value ? value : "";
}

std::shared_ptr<HttpRequest> HttpClient::Send(HttpRequestParams params) {
  auto request = std::make_shared<HttpRequest>(std::move(params));
  impl_->sent.push_back(request);
  const HttpRequestParams& s = request->params_;
  for (const auto& [name, value] : s.headers)
    if (IsSecretHeader(name)) Log::AddSecret(value);

  auto refuse = [&](const std::string& problem) {
    request->result_ = HttpResult::ConnectionError;
    request->error_ = problem;
    Log::Warning("HTTP " + s.method + " " + s.url + ": " + problem);
    return request;
  };
  if (s.url.empty()) return refuse("empty URL");
  for (const auto& [name, value] : s.headers) {
    // A line break would let a setting smuggle extra headers into the request.
    if (name.empty() || name.find_first_of(":\r\n") != std::string::npos ||
        value.find_first_of("\r\n") != std::string::npos)
      return refuse("header \"" + Log::Escape(name) + "\" has a bad name or a line break");
  }

  auto transfer = std::make_unique<HttpTransfer>();
  transfer->maxResponseBytes = maxResponseBytes;
  transfer->easy = curl_easy_init();
  if (!transfer->easy) return refuse("curl_easy_init failed");
  CURL* easy = transfer->easy;
  request->transfer_ = std::move(transfer);

  curl_easy_setopt(easy, CURLOPT_URL, s.url.c_str());
  curl_easy_setopt(easy, CURLOPT_PRIVATE, request.get());
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, request->transfer_->errorBuffer);
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &HttpTransfer::OnData);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, request.get());
  curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &HttpTransfer::OnHeader);
  curl_easy_setopt(easy, CURLOPT_HEADERDATA, request.get());
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, ToMilliseconds(connectTimeoutSeconds));
  curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, ToMilliseconds(totalTimeoutSeconds));
  curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, lowSpeedBytesPerSecond);
  curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, lowSpeedSeconds);
  // Never relaxed: a failing check means the trust store is wrong, and that is what to fix.
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!caBundle.empty()) {
    std::string problem;
    const std::string systemPath = systemCaBundle.empty() ? DefaultSystemBundle() : systemCaBundle;
    if (!impl_->PrepareBlob(caBundle, systemPath, problem)) {
      request->transfer_.reset();
      return refuse(problem);
    }
    curl_blob blob{impl_->blob.data(), impl_->blob.size(), CURL_BLOB_COPY};
    curl_easy_setopt(easy, CURLOPT_CAINFO_BLOB, &blob);
  } else if (!systemCaBundle.empty()) {
    curl_easy_setopt(easy, CURLOPT_CAINFO, systemCaBundle.c_str());
  }

  if (s.method == "GET") {
    curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 5L);
  } else if (s.method == "HEAD") {
    curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
  } else {
    // Redirects of anything but GET stay unfollowed: curl would turn a redirected POST into a
    // GET and the upload would silently be lost.
    if (s.method == "POST") {
      curl_easy_setopt(easy, CURLOPT_POST, 1L);
    } else {
      curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, s.method.c_str());
    }
    if (s.method == "POST" || !s.body.empty()) {
      curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(s.body.size()));
      curl_easy_setopt(easy, CURLOPT_POSTFIELDS, s.body.data());
    }
  }

  bool hasExpect = false;
  curl_slist*& list = request->transfer_->headers;
  for (const auto& [name, value] : s.headers) {
    hasExpect = hasExpect || EqualsIgnoringCase(name, "Expect");
    // "Name:" would make curl drop the header; "Name;" is its way of sending it empty.
    const std::string line = value.empty() ? name + ";" : name + ": " + value;
    list = curl_slist_append(list, line.c_str());
  }
  // Bodies over 1 kB would otherwise wait a second for a "100 Continue" that simple servers
  // never send.
  if (!hasExpect) list = curl_slist_append(list, "Expect:");
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, list);

  CURLMcode added = curl_multi_add_handle(impl_->multi, easy);
  if (added != CURLM_OK) {
    request->transfer_.reset();
    return refuse(std::string("cannot start the transfer: ") + curl_multi_strerror(added));
  }
  impl_->active.push_back(request.get());
  return request;
}

void HttpClient::Poll() {
  if (impl_->active.empty()) return;
  int running = 0;
  curl_multi_perform(impl_->multi, &running);
  int left = 0;
  while (CURLMsg* message = curl_multi_info_read(impl_->multi, &left)) {
    if (message->msg != CURLMSG_DONE) continue;
    HttpRequest* request = nullptr;
    curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &request);
    assert(request && request->transfer_);
    Finish(*request, static_cast<int>(message->data.result));
  }
}

void HttpClient::Finish(HttpRequest& request, int curlCode) {
  HttpTransfer& transfer = *request.transfer_;
  long code = 0;
  curl_easy_getinfo(transfer.easy, CURLINFO_RESPONSE_CODE, &code);
  request.responseCode_ = code;
  const auto result = static_cast<CURLcode>(curlCode);
  if (transfer.cutOff) {
    request.result_ = HttpResult::DataError;
    request.error_ = "the answer is larger than " + std::to_string(transfer.maxResponseBytes) +
                     " bytes and was cut off";
  } else if (result != CURLE_OK) {
    // A redirect loop is the server's answer too, just not one that leads anywhere.
    request.result_ = code >= 400 || result == CURLE_TOO_MANY_REDIRECTS
                          ? HttpResult::ProtocolError
                          : HttpResult::ConnectionError;
    request.error_ =
        transfer.errorBuffer[0] != '\0' ? transfer.errorBuffer : curl_easy_strerror(result);
  } else if (code == 0) {
    request.result_ = HttpResult::ConnectionError;
    request.error_ = "no answer";
  } else if (!transfer.headersEnded) {
    request.result_ = HttpResult::ConnectionError;
    request.error_ = "the answer (HTTP " + std::to_string(code) + ") ended inside its headers";
  } else if (code < 200 || code > 299) {
    // A redirect is a failure too: the upload did not reach the place that accepts it, and
    // treating it as done would drop what the caller still has to send.
    request.result_ = HttpResult::ProtocolError;
    request.error_ = "HTTP " + std::to_string(code);
    if (code >= 300 && code <= 399) request.error_ += " (a redirect)";
  } else {
    request.result_ = HttpResult::Success;
  }
  if (request.result_ == HttpResult::ConnectionError || request.result_ == HttpResult::DataError)
    Log::Warning("HTTP " + request.params_.method + " " + request.params_.url + ": " +
                 HttpResultName(request.result_) + ": " + request.error_);

  curl_multi_remove_handle(impl_->multi, transfer.easy);
  impl_->active.erase(std::find(impl_->active.begin(), impl_->active.end(), &request));
  request.transfer_.reset();
}

void HttpClient::WaitForActivity(int maxMilliseconds) {
  // curl_multi_poll with nothing to watch would sleep the whole time.
  if (impl_->active.empty()) return;
  curl_multi_poll(impl_->multi, nullptr, 0, maxMilliseconds, nullptr);
}

std::size_t HttpClient::ActiveCount() const {
  return impl_->active.size();
}

nlohmann::ordered_json HttpClient::ToJson() const {
  auto list = nlohmann::ordered_json::array();
  for (const auto& request : impl_->sent) {
    const HttpRequestParams& s = request->params_;
    nlohmann::ordered_json entry;
    entry["method"] = ValidUtf8(s.method);
    entry["url"] = ValidUtf8(Log::Redact(s.url));
    auto headers = nlohmann::ordered_json::object();
    for (const auto& [name, value] : s.headers)
      headers[ValidUtf8(name)] = IsSecretHeader(name) ? kRedacted : ValidUtf8(Log::Redact(value));
    entry["headers"] = std::move(headers);
    entry["body"] = ValidUtf8(Log::Redact(s.body));
    entry["result"] = HttpResultName(request->result_);
    entry["code"] = request->responseCode_;
    entry["response"] = ValidUtf8(Log::Redact(request->responseText_));
    list.push_back(std::move(entry));
  }
  return list;
}

}  // namespace ls
