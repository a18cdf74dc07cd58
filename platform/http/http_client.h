#pragma once
// The engine's HTTP client: requests with a method, URL, upload body and headers, answers
// collected in memory. Transfers run on curl's multi interface and move forward only inside
// Poll(), which the engine calls once per frame and which never blocks, so a slow or silent
// server never holds a frame back. A timed routine waits for a request with `co_await request;`.
//
//   auto request = client.Send({.method = "POST", .url = url, .body = body,
//                               .headers = {{"Content-Type", "application/json"}}});
//   co_await request;
//   if (request->result() == ls::HttpResult::Success) Use(request->responseText());
//
// Every request and its outcome is kept for the state dump (ToJson); the values of secret
// headers (X-Api-Key, Authorization) are registered with the log's secrets, and every text of
// the record goes through the log's redaction, so a server echoing a key does not reveal it.
#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/core/async_operation.h"

namespace ls {

enum class HttpResult {
  InProgress,
  Success,          // a complete answer with a 2xx status
  ConnectionError,  // no complete answer: refused, time-out, TLS failure, empty URL, an answer
                    // cut off inside its headers or its body (the code is kept when one came)
  ProtocolError,    // a complete answer with a status other than 2xx: a redirect (3xx, which
                    // only a GET follows), 4xx, 5xx
  DataError,        // the answer was larger than maxResponseBytes; the text is cut there
};

// "inProgress", "success", "connectionError", "protocolError", "dataError".
const char* HttpResultName(HttpResult result);

struct HttpRequestParams {
  std::string method = "GET";
  std::string url;
  std::string body;  // sent as is; an empty body on a POST is still a POST
  std::vector<std::pair<std::string, std::string>> headers;  // sent in this order
};

struct HttpTransfer;  // curl's side of a request, inside http_client.cpp

class HttpRequest : public AsyncOperation {
 public:
  explicit HttpRequest(HttpRequestParams params);
  ~HttpRequest() override;
  HttpRequest(const HttpRequest&) = delete;
  HttpRequest& operator=(const HttpRequest&) = delete;

  bool IsDone() const override { return result_ != HttpResult::InProgress; }
  HttpResult result() const { return result_; }
  long responseCode() const { return responseCode_; }
  const std::string& responseText() const { return responseText_; }
  // curl's message for a failed transfer ("" on success); "HTTP 404" for a protocol error.
  const std::string& error() const { return error_; }
  const HttpRequestParams& params() const { return params_; }

 private:
  friend class HttpClient;
  friend struct HttpTransfer;
  HttpRequestParams params_;
  HttpResult result_ = HttpResult::InProgress;
  long responseCode_ = 0;
  std::string responseText_;
  std::string error_;
  std::unique_ptr<HttpTransfer> transfer_;
};

class HttpClient {
 public:
  HttpClient();
  ~HttpClient();  // transfers still running end as connection errors
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  // Read when a request is sent; changing them affects later requests only.
  double connectTimeoutSeconds = 10;
  double totalTimeoutSeconds = 30;
  // A transfer slower than lowSpeedBytesPerSecond for lowSpeedSeconds is given up.
  long lowSpeedBytesPerSecond = 1;
  long lowSpeedSeconds = 15;
  std::size_t maxResponseBytes = std::size_t{1} << 20;
  // A PEM file of certificates trusted in addition to the system's ("" for the system's only).
  std::string caBundle;
  // The system's bundle that caBundle is added to; "" for the one curl was built with. Tests
  // point it at a file of their own to check that extra certificates add to it.
  std::string systemCaBundle;

  // Starts a transfer; the request is done at once (connection error) when the URL is empty.
  std::shared_ptr<HttpRequest> Send(HttpRequestParams params);
  // Moves every transfer forward without waiting; finished requests get their result here.
  void Poll();
  // Blocks until a transfer has something to do or maxMilliseconds pass. For tools and tests
  // that drive the client without frames; the game never calls it.
  void WaitForActivity(int maxMilliseconds);
  std::size_t ActiveCount() const;

  // The dump's "http" list: one entry per request sent, in sending order.
  nlohmann::ordered_json ToJson() const;

  // The value of LOCKSHOT_CA_BUNDLE, or "".
  static std::string CaBundleFromEnvironment();

 private:
  struct Impl;
  void Finish(HttpRequest& request, int curlCode);
  std::unique_ptr<Impl> impl_;
};

}  // namespace ls
