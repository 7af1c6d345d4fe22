#pragma once

#include "cloud_dev/caller.hpp"
#include "cloud_dev/cloud_http.hpp"
#include "cloud_dev/cloud_settings.hpp"
#include "cloud_dev/connection_pool.hpp"

namespace pilvo::cloud {

// The /storage/v1 calls the client needs: uploads (POST, with x-upsert to
// replace) and authenticated downloads. The object row is written as the
// caller, so the bucket's path rules decide; the bytes go in the same row.
// Errors use the storage service's shape {"statusCode","error","message"}.
class StorageService {
 public:
  StorageService(ConnectionPool& pool, const CloudSettings& settings) : pool_(pool), settings_(settings) {}
  Answer handle(const Request& request, const Caller& caller);

 private:
  Answer upload(const std::string& bucket, const std::string& name, const Request& request, const Caller& caller);
  Answer download(const std::string& bucket, const std::string& name, const Caller& caller);

  ConnectionPool& pool_;
  const CloudSettings& settings_;
};

Answer storageError(int status, const std::string& error, const std::string& message);

}  // namespace pilvo::cloud
