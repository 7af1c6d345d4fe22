/*
 * Serves object uploads and downloads under /storage/v1/object/. handle splits the path into a
 * bucket and an object name and checks the name. It sends a GET under authenticated/ to download,
 * and POST or PUT to upload. upload reads the bucket's size limit on the leased connection outside
 * any caller transaction, then writes metadata and bytes in one row as the caller. download reads
 * that row as the caller, so rows hidden from the caller answer 404.
 */
#include "cloud_dev/storage_service.hpp"

#include <nlohmann/json.hpp>

namespace pilvo::cloud {

using nlohmann::json;

namespace {

// Object names are paths of non-empty segments, none of them "." or "..".
bool validName(const std::string& name) {
  if (name.empty() || name.size() > 1024) return false;
  std::size_t start = 0;
  // Walks the segments between slashes. After the last segment, start becomes size + 1 and the
  // loop ends. A leading, trailing or doubled slash yields an empty segment, so "a//b" and "a/"
  // are rejected.
  while (start <= name.size()) {
    const auto end = std::min(name.find('/', start), name.size());
    const auto segment = name.substr(start, end - start);
    if (segment.empty() || segment == "." || segment == "..") return false;
    for (unsigned char c : segment) {
      // Control characters, DEL included, are refused in any segment.
      if (c < 0x20 || c == 0x7F) return false;
    }
    start = end + 1;
  }
  return true;
}

// Only these three spellings turn x-upsert on; any other value, or an absent header, means false.
bool isTrue(const std::string& value) { return value == "true" || value == "True" || value == "1"; }

}  // namespace

Answer storageError(int status, const std::string& error, const std::string& message) {
  return jsonAnswer(status, {{"statusCode", std::to_string(status)}, {"error", error}, {"message", message}});
}

Answer StorageService::handle(const Request& request, const Caller& caller) {
  static const std::string kObject = "/storage/v1/object/";
  static const std::string kAuthenticated = "authenticated/";
  if (request.path.rfind(kObject, 0) != 0) return storageError(404, "not_found", "Route not found");
  auto rest = request.path.substr(kObject.size());
  // Only a GET under authenticated/ is a read. A GET without that prefix falls through to the 405
  // answer.
  const bool read = request.method == "GET" && rest.rfind(kAuthenticated, 0) == 0;
  if (read) rest = rest.substr(kAuthenticated.size());
  const auto slash = rest.find('/');
  // A path with no slash after the bucket has no object name.
  if (slash == std::string::npos) return storageError(400, "InvalidKey", "Invalid key: " + rest);
  const auto bucket = rest.substr(0, slash);
  const auto name = rest.substr(slash + 1);
  if (!validName(name)) return storageError(400, "InvalidKey", "Invalid key: " + name);
  if (read) return download(bucket, name, caller);
  if (request.method == "POST" || request.method == "PUT") return upload(bucket, name, request, caller);
  return storageError(405, "Method not allowed", "Method not allowed");
}

Answer StorageService::upload(const std::string& bucket, const std::string& name, const Request& request,
                              const Caller& caller) {
  auto connection = pool_.lease();
  // The bucket's settings are read by the service itself, not as the caller;
  // the server's own limit applies on top of the bucket's.
  const auto found = connection->query("select least(coalesce(file_size_limit, $2::bigint), $2::bigint) from storage.buckets where id = $1",
                                       {bucket, std::to_string(settings_.maxUploadBytes)});
  if (!found.rows()) return storageError(404, "Bucket not found", "Bucket not found");
  // A body exactly at the limit is accepted; only larger ones get 413.
  if (request.body.size() > std::stoull(found.text(0, 0))) {
    return storageError(413, "Payload too large", "The object exceeded the maximum allowed size");
  }
  auto mime = request.header("content-type");
  if (mime.empty()) mime = "application/octet-stream";
  const json metadata{{"mimetype", mime}, {"size", request.body.size()}, {"cacheControl", "max-age=3600"}};
  // PUT replaces an existing object; POST replaces only with x-upsert.
  const bool replace = request.method == "PUT" || isTrue(request.header("x-upsert"));
  const char* sql = replace
                        ? "insert into storage.objects (bucket_id, name, owner, owner_id, metadata, content)"
                          " values ($1, $2, $3::uuid, $3, $4::jsonb, $5) on conflict (bucket_id, name) do update set"
                          " owner = excluded.owner, owner_id = excluded.owner_id, metadata = excluded.metadata,"
                          " content = excluded.content, updated_at = now() returning id"
                        : "insert into storage.objects (bucket_id, name, owner, owner_id, metadata, content)"
                          " values ($1, $2, $3::uuid, $3, $4::jsonb, $5) returning id";
  // Anonymous callers upload with a null owner.
  const auto owner = caller.authenticated() ? pg::Param(caller.userId()) : pg::Param();
  try {
    CallerTransaction transaction(*connection, caller);
    const auto row = transaction.query(sql, {bucket, name, owner, metadata.dump(), pg::Param::bytes(request.body)});
    transaction.commit();
    return jsonAnswer(200, {{"Key", bucket + "/" + name}, {"Id", row.text(0, 0)}});
  } catch (const pg::Error& error) {
    // 23505 is a unique violation, met when a non-replacing insert hits an existing bucket and
    // name. 42501 is the insufficient-privilege error raised by row-level policies. Other errors
    // propagate.
    if (error.sqlstate() == "23505") return storageError(409, "Duplicate", "The resource already exists");
    if (error.sqlstate() == "42501") {
      return storageError(403, "Unauthorized", "new row violates row-level security policy");
    }
    throw;
  }
}

Answer StorageService::download(const std::string& bucket, const std::string& name, const Caller& caller) {
  auto connection = pool_.lease();
  CallerTransaction transaction(*connection, caller);
  // Rows the caller may not read are simply not found.
  const auto row = transaction.query(
      "select content, coalesce(metadata->>'mimetype', 'application/octet-stream') from storage.objects"
      " where bucket_id = $1 and name = $2",
      {bucket, name});
  transaction.commit();
  // A missing row and a row without content both answer 404.
  if (!row.rows() || row.isNull(0, 0)) return storageError(404, "not_found", "Object not found");
  // The content column arrives as bytea hex text and is decoded to raw bytes. The stored mimetype,
  // or octet-stream, becomes the content type.
  return Answer{200, pg::decodeByteaHex(row.text(0, 0)), row.text(0, 1), {}};
}

}  // namespace pilvo::cloud
