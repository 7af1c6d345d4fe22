/*
 * Puts CloudRouter behind an httplib server. Each request, of any of six methods on any path, is
 * copied into the library-free Request and given to router.handle, and the returned Answer is
 * copied onto the library's response. The constructor sets connection and body limits before
 * registering the handler. An exception that escapes the router is logged to standard error and
 * answered here as a JSON 500, since withCors never ran for it.
 */
#include "cloud_dev/cloud_http_server.hpp"

#include "core/ascii.hpp"

#include <httplib.h>

#include <iostream>

namespace pilvo::cloud {

namespace {

// Header names are lowered so that Request::header, which looks up lower-case names, matches
// whatever casing the client used. For a repeated header, the last value this loop reaches
// overwrites the others.
Request fromLibrary(const httplib::Request& in) {
  Request request{in.method, in.path, {}, {}, in.body};
  for (const auto& [name, value] : in.params) request.query.emplace_back(name, value);
  for (const auto& [name, value] : in.headers) {
    request.headers[lowerAscii(name)] = value;
  }
  return request;
}

void toLibrary(const Answer& answer, httplib::Response& out) {
  out.status = answer.status;
  for (const auto& [name, value] : answer.headers) out.set_header(name, value);
  // emptyAnswer leaves both body and content type empty, so a 204 preflight, for example, goes out
  // with no content at all.
  if (!answer.body.empty() || !answer.contentType.empty()) out.set_content(answer.body, answer.contentType);
}

}  // namespace

CloudHttpServer::CloudHttpServer(CloudRouter& router, std::size_t maxBodyBytes) {
  auto& server = http();
  // A client pushing thousands of changes keeps one connection.
  server.set_keep_alive_max_count(100000);
  // An idle keep-alive connection holds a worker until this runs out, and
  // stopping waits for every worker: keep it short.
  server.set_keep_alive_timeout(2);
  server.set_payload_max_length(maxBodyBytes);
  // The router is captured by reference, so it must outlive this server.
  const auto handler = [&router](const httplib::Request& request, httplib::Response& response) {
    toLibrary(router.handle(fromLibrary(request)), response);
  };
  // The ".*" pattern matches every path, so all choice of path happens in CloudRouter.
  server.Get(".*", handler);
  server.Post(".*", handler);
  server.Put(".*", handler);
  server.Patch(".*", handler);
  server.Delete(".*", handler);
  server.Options(".*", handler);
  server.set_exception_handler([](const httplib::Request& request, httplib::Response& response, std::exception_ptr error) {
    std::string what = "unknown error";
    try {
      std::rethrow_exception(error);
    } catch (const std::exception& exception) {
      what = exception.what();
    } catch (...) {
      // Logged and answered below like any other failure.
      what = "non-standard exception";
    }
    std::cerr << "cloud-dev: " << request.method << " " << request.path << ": " << what << std::endl;
    response.status = 500;
    response.set_header("Access-Control-Allow-Origin", "*");
    response.set_content(R"({"message":"Internal Server Error"})", "application/json; charset=utf-8");
  });
}

}  // namespace pilvo::cloud
