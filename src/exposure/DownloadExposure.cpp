// The file downloader for scripts (its id and time-outs; the asynchronous
// operations are native only) and, in the table "Engine", the web request
// with its memory and file download handlers. A script sends a request and
// reads isDone once per frame (or waits in a step sequence); every request
// made here trusts the certificate authorities of OrvRuntimeSettings.caFile.

#include <memory>
#include <optional>
#include <string>

#include "binding/namespace.h"
#include "engine/download_handler.h"
#include "engine/web_request.h"
#include "exposure/Exposure.h"
#include "update/OrvFileDownloadStatus.h"
#include "update/OrvFileDownloader.h"

namespace exposure {
namespace {

using engine::DownloadHandler;
using engine::DownloadHandlerBuffer;
using engine::DownloadHandlerFile;
using engine::WebRequest;
using engine::WebRequestResult;

// Binds the result enum, the handlers and the request into the namespace it is given. Scripts
// build a handler or let Get make one, send the request, and then read the outcome from the
// request and the content from its handler.
void RegisterWebRequest(const binding::Namespace& ns) {
  ns.Enum<WebRequestResult>("WebRequestResult")
      .Value("InProgress", WebRequestResult::InProgress)
      .Value("Success", WebRequestResult::Success)
      .Value("ConnectionError", WebRequestResult::ConnectionError)
      .Value("ProtocolError", WebRequestResult::ProtocolError)
      .Value("DataProcessingError", WebRequestResult::DataProcessingError);

  // The base handler has no constructor here, so a script creates one of the two derived kinds and
  // uses these members through it.
  ns.Class<DownloadHandler>("DownloadHandler")
      .Property("text", [](DownloadHandler& h) { return h.GetText(); })
      .Property("data",
                [](DownloadHandler& h) -> std::optional<std::string> {
                  // An empty optional means there are no bytes to give and becomes nil for the
                  // script, which differs from an empty string for a body of zero length.
                  auto bytes = h.GetData();
                  if (!bytes) return std::nullopt;
                  // Copies by iterator range, so zero bytes inside the data are kept: the three
                  // bytes 65, 0, 66 give a Lua string of length 3.
                  return std::string(bytes->begin(), bytes->end());
                })
      .Property("isDone", &DownloadHandler::isDone)
      .Method("Dispose", [](DownloadHandler& h) { h.Dispose(); });
  // Declaring the base is what gives this class text, data, isDone and Dispose, since it binds
  // nothing of its own but a constructor.
  ns.Class<DownloadHandlerBuffer>("DownloadHandlerBuffer").Base<DownloadHandler>().Constructor([] {
    return std::make_shared<DownloadHandlerBuffer>();
  });
  ns.Class<DownloadHandlerFile>("DownloadHandlerFile")
      .Base<DownloadHandler>()
      .Constructor([](std::string path, std::optional<bool> append) {
        // An append argument that is missing or nil counts as false, so appending has to be asked
        // for with an explicit true.
        return std::make_shared<DownloadHandlerFile>(std::move(path), append.value_or(false));
      })
      .Field("removeFileOnAbort", &DownloadHandlerFile::removeFileOnAbort)
      .Property("error", [](DownloadHandlerFile& h) { return h.error(); });

  // Shared by the constructor and Get so that both create their request through
  // OrvFileDownloader::NewRequest and get the same setup. Creating a WebRequest directly here
  // would bypass that setup.
  auto make = [](std::string url, std::optional<std::string> method, std::shared_ptr<DownloadHandler> handler) {
    auto request = OrvFileDownloader::NewRequest(std::move(url), std::move(handler), 0);
    // The method is set only when the script names one; otherwise the request keeps whatever
    // NewRequest gave it.
    if (method) request->SetMethod(std::move(*method));
    return request;
  };
  // The lambda captures make by copy, because the bound functions are called long after this
  // function has returned and its local is gone.
  ns.Class<WebRequest>("WebRequest")
      .Constructor(
          [make](std::string url, std::optional<std::string> method, std::shared_ptr<DownloadHandler> handler) {
            // The handler is passed on as given, so a script that leaves it out creates a request
            // with a null handler and can still assign downloadHandler before sending.
            return make(std::move(url), std::move(method), std::move(handler));
          })
      .StaticFunction("Get",
                      [make](std::string url) {
                        // Get always attaches a memory handler, so after WebRequest.Get(url) is
                        // done the body can be read through downloadHandler.text without further
                        // setup.
                        return make(std::move(url), std::nullopt, std::make_shared<DownloadHandlerBuffer>());
                      })
      .Property(
          "url", [](WebRequest& r) { return r.url(); }, [](WebRequest& r, std::string url) { r.SetUrl(url); })
      .Property(
          "method", [](WebRequest& r) { return r.method(); }, [](WebRequest& r, std::string m) { r.SetMethod(m); })
      .Property("timeout", &WebRequest::timeout, [](WebRequest& r, int seconds) { r.SetTimeout(seconds); })
      .Property(
          "downloadHandler", [](WebRequest& r) { return r.downloadHandler(); },
          [](WebRequest& r, std::shared_ptr<DownloadHandler> h) { r.SetDownloadHandler(std::move(h)); })
      .Method("SetRequestHeader",
              [](WebRequest& r, std::string name, std::string value) { r.SetRequestHeader(name, value); })
      .Method("GetResponseHeader", [](WebRequest& r, std::string name) { return r.GetResponseHeader(name); })
      .Method("SendWebRequest", [](WebRequest& r) { return r.Send(); })
      .Method("Abort", [](WebRequest& r) { r.Abort(); })
      .Property("isDone", &WebRequest::isDone)
      .Property("result", &WebRequest::result)
      .Property("error", [](WebRequest& r) { return r.error(); })
      .Property("responseCode", [](WebRequest& r) { return static_cast<lua_Integer>(r.responseCode()); })
      .Property("downloadProgress", &WebRequest::downloadProgress)
      .Property("downloadedBytes", [](WebRequest& r) { return static_cast<lua_Integer>(r.downloadedBytes()); });
}

}  // namespace

// Uses the same "Engine" table as RegisterEngineCore, so scripts find the web classes beside the
// engine's own.
void RegisterEngineWeb(const Env& env) { RegisterWebRequest(binding::Namespace(env, "Engine")); }

// Unlike the web request, the downloader goes into the namespace made from the environment alone,
// not into "Engine".
void RegisterDownloader(const Env& env) {
  binding::Namespace ns(env);
  ns.Enum<OrvFileDownloadStatus>("OrvFileDownloadStatus")
      .Value("NotStarted", OrvFileDownloadStatus::NotStarted)
      .Value("Success", OrvFileDownloadStatus::Success)
      .Value("WebRequestFailed", OrvFileDownloadStatus::WebRequestFailed)
      .Value("WebRequestCanceled", OrvFileDownloadStatus::WebRequestCanceled)
      .Value("EnsureDirectoryFailed", OrvFileDownloadStatus::EnsureDirectoryFailed)
      .Value("WriteFileFailed", OrvFileDownloadStatus::WriteFileFailed)
      .Value("ValidateMD5Failed", OrvFileDownloadStatus::ValidateMD5Failed);
  // Scripts can create a downloader and read its id and the two default time-outs, all without
  // setters. No download call is bound, so the status enum above serves scripts that receive or
  // compare a status.
  ns.Class<OrvFileDownloader>("OrvFileDownloader")
      .Constructor<>()
      .Property("InstanceId", [](OrvFileDownloader& d) { return static_cast<lua_Integer>(d.InstanceId()); })
      .StaticProperty("DEFAULT_WEBREQUEST_TIMEOUT_SECONDS",
                      [] { return OrvFileDownloader::DEFAULT_WEBREQUEST_TIMEOUT_SECONDS; })
      .StaticProperty("DEFAULT_DOWNLOAD_TIMEOUT_SECONDS",
                      [] { return OrvFileDownloader::DEFAULT_DOWNLOAD_TIMEOUT_SECONDS; });
}

}  // namespace exposure
