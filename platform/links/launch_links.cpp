#include <curl/curl.h>

#include <algorithm>
#include <cctype>

#include "platform/core/log.h"
#include "platform/links/launch_links.h"

namespace ls {

namespace {

struct UrlHandle {
  CURLU* h = curl_url();
  ~UrlHandle() { curl_url_cleanup(h); }
};

// A part that is absent reads as empty: a link without a query is a normal link.
std::string Part(CURLU* h, CURLUPart part) {
  char* value = nullptr;
  // No CURLU_URLDECODE: the parts keep their escapes exactly as written.
  if (curl_url_get(h, part, &value, 0) != CURLUE_OK || !value) return {};
  std::string out(value);
  curl_free(value);
  return out;
}

}  // namespace

std::optional<LaunchUri> ParseLaunchUri(const std::string& url) {
  UrlHandle u;
  if (!u.h) {
    Log::Warning("launch link dropped: out of memory while parsing \"" + url + "\"");
    return std::nullopt;
  }
  // Our own scheme is unknown to libcurl, so it has to be let through explicitly.
  CURLUcode rc = curl_url_set(u.h, CURLUPART_URL, url.c_str(), CURLU_NON_SUPPORT_SCHEME);
  if (rc != CURLUE_OK) {
    Log::Warning("launch link dropped: \"" + url + "\": " + curl_url_strerror(rc));
    return std::nullopt;
  }
  LaunchUri uri;
  uri.url = url;
  uri.scheme = Part(u.h, CURLUPART_SCHEME);
  std::transform(uri.scheme.begin(), uri.scheme.end(), uri.scheme.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  uri.host = Part(u.h, CURLUPART_HOST);
  uri.path = Part(u.h, CURLUPART_PATH);
  uri.query = Part(u.h, CURLUPART_QUERY);
  return uri;
}

void LaunchLinkListener::Register(LaunchLinks& links) {
  Attach(links.channel_);
  // Taken out first: a listener may deliver another link from inside its callback.
  std::vector<LaunchUri> held = std::move(links.held_);
  links.held_.clear();
  for (const LaunchUri& uri : held) Call(uri);
}

void LaunchLinks::Deliver(const std::string& url) {
  if (watcher) watcher(url);
  std::optional<LaunchUri> uri = ParseLaunchUri(url);
  if (!uri) return;
  if (channel_.ListenerCount() == 0) {
    held_.push_back(std::move(*uri));
    return;
  }
  channel_.Raise(*uri);
}

}  // namespace ls
