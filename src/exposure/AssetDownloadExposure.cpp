// The update flow for scripts: OrvAssetDownloader (start, cancel, the
// counters), its status values and the manager that keeps the runs. The
// status callback is a script function, called on the main thread with an
// OrvAssetDownloadStatus value.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "binding/namespace.h"
#include "exposure/ComponentTypes.h"
#include "exposure/Exposure.h"
#include "update/OrvAssetDownloader.h"
#include "update/OrvAssetDownloaderManager.h"

namespace exposure {
namespace {

using Callback = OrvAssetDownloader::StatusCallback;
using OptionalInt = std::optional<int>;
using OptionalText = std::optional<std::string>;

// These are the values that the status callback receives and that the downloader's Status property
// returns. The strings are the names scripts compare against, so renaming one breaks scripts even
// if the C++ enumerator stays the same.
void RegisterStatus(const binding::Namespace& ns) {
  using S = OrvAssetDownloadStatus;
  ns.Enum<S>("OrvAssetDownloadStatus")
      .Value("None", S::None)
      .Value("DownloadFinished", S::DownloadFinished)
      .Value("LoadManifestBegin", S::LoadManifestBegin)
      .Value("LoadManifestFailed", S::LoadManifestFailed)
      .Value("PrepareBeforeDownloadBegin", S::PrepareBeforeDownloadBegin)
      .Value("PrepareBeforeDownloadFailed", S::PrepareBeforeDownloadFailed)
      .Value("DownloadAssetsBegin", S::DownloadAssetsBegin)
      .Value("DownloadAssetsFailed", S::DownloadAssetsFailed);
}

// Offers two ways to a run: the constructor makes a downloader that the script starts itself with
// StartDownload, while the static function forwards to the downloader's own start function. The
// counters, the status and the paths have getters only, so scripts can watch a run but change it
// only through StartDownload and CancelDownload.
void RegisterDownloader(const binding::Namespace& ns) {
  using D = OrvAssetDownloader;
  ns.Class<D>("OrvAssetDownloader")
      .Base<OrvFileDownloader>()
      .Constructor([](std::string remoteURL, OptionalInt requestManifestTimeout, OptionalInt downloadTimeout,
                      OptionalText manifestName, OptionalInt taskCount, OptionalInt retryTimes, Callback callback) {
        // Each setting that arrives empty is replaced by the downloader's own default; one that is
        // given passes unchanged, including 0. For example, an empty retryTimes becomes
        // DefaultRetryTimes, but 0 stays 0. The callback is the last argument here, so it has to
        // follow all the optional settings.
        return std::make_shared<D>(
            std::move(remoteURL), requestManifestTimeout.value_or(D::DEFAULT_WEBREQUEST_TIMEOUT_SECONDS),
            downloadTimeout.value_or(D::DEFAULT_DOWNLOAD_TIMEOUT_SECONDS),
            manifestName.value_or(std::string(D::DefaultManifestName)), taskCount.value_or(D::DefaultDownloadTaskCount),
            retryTimes.value_or(D::DefaultRetryTimes), std::move(callback));
      })
      .StaticFunction(
          "StartDownloadAssetBundles",
          [](std::string remoteURL, Callback callback, OptionalInt requestManifestTimeout, OptionalInt downloadTimeout,
             OptionalText manifestName, OptionalInt taskCount, OptionalInt retryTimes) {
            // The same defaults as in the constructor, but the callback comes second, so a call
            // with only a URL and a callback leaves all five settings at their defaults. Keep both
            // lists of defaults in step.
            return D::StartDownloadAssetBundles(std::move(remoteURL), std::move(callback),
                                                requestManifestTimeout.value_or(D::DEFAULT_WEBREQUEST_TIMEOUT_SECONDS),
                                                downloadTimeout.value_or(D::DEFAULT_DOWNLOAD_TIMEOUT_SECONDS),
                                                manifestName.value_or(std::string(D::DefaultManifestName)),
                                                taskCount.value_or(D::DefaultDownloadTaskCount),
                                                retryTimes.value_or(D::DefaultRetryTimes));
          })
      .StaticProperty("DefaultRetryTimes", [] { return D::DefaultRetryTimes; })
      .StaticProperty("DefaultDownloadTaskCount", [] { return D::DefaultDownloadTaskCount; })
      .Method("StartDownload", [](D& d) { d.StartDownload(); })
      .Method("CancelDownload", [](D& d) { d.CancelDownload(); })
      .Property("Status", [](D& d) { return d.Status(); })
      .Property("Progress", [](D& d) { return d.Progress(); })
      .Property("AlreadyDownloadedSize", [](D& d) { return static_cast<std::int64_t>(d.AlreadyDownloadedSize()); })
      .Property("AlreadyDownloadedCount", [](D& d) { return d.AlreadyDownloadedCount(); })
      .Property("ToDownloadTotalSize", [](D& d) { return static_cast<std::int64_t>(d.ToDownloadTotalSize()); })
      .Property("ToDownloadTotalCount", [](D& d) { return d.ToDownloadTotalCount(); })
      .Property("TempDataPath", [](D& d) { return d.TempDataPath(); })
      .Property("UpdateDataPath", [](D& d) { return d.UpdateDataPath(); });
}

// Registers no constructor, so this table gives scripts the manager only through Instance.
// Downloaders are passed as shared pointers, which lets the manager and a script hold the same
// run, and GetDownloader finds one by its id.
void RegisterManager(const binding::Namespace& ns) {
  using M = OrvAssetDownloaderManager;
  auto manager = ns.Class<M>("OrvAssetDownloaderManager");
  // Instance is a getter function, so M::Instance() runs when a script reads the property and not
  // during registration.
  manager.StaticProperty("Instance", [] { return M::Instance(); })
      .StaticProperty("SceneObjectName", [] { return std::string(M::SceneObjectName); })
      .Method("AddDownloader", [](M& m, std::shared_ptr<OrvAssetDownloader> d) { m.AddDownloader(std::move(d)); })
      .Method("GetDownloader", [](M& m, std::int64_t id) { return m.GetDownloader(id); });
  // Scripts may look the manager up on its object; Instance is how one is made.
  TagComponentClass(manager, false);
}

}  // namespace

// All three share the root namespace, so their names are global to scripts rather than grouped in
// a table.
void RegisterAssetDownload(const Env& env) {
  binding::Namespace ns(env);
  RegisterStatus(ns);
  RegisterDownloader(ns);
  RegisterManager(ns);
}

}  // namespace exposure
