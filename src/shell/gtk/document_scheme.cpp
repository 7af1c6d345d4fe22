#include "shell/gtk/document_scheme.hpp"

#include "shell/gtk/gobject_ref.hpp"

#include <libsoup/soup.h>

#include <exception>
#include <memory>
#include <utility>

namespace pilvo::shell::gtk {
namespace {

SchemeResponse plain(int status, std::string text) {
  SchemeResponse response;
  response.status = status;
  response.contentType = "text/plain; charset=utf-8";
  response.headers = {{"Cache-Control", "no-store"}, {"X-Content-Type-Options", "nosniff"}};
  response.body = std::make_shared<const std::string>(std::move(text));
  return response;
}

SchemeResponse answer(const SchemeHandler& handler, WebKitURISchemeRequest* request) {
  // Only our own host is served, so no other origin can be made up under the scheme.
  GCharPtr host;
  if (GUri* parsed = g_uri_parse(webkit_uri_scheme_request_get_uri(request), G_URI_FLAGS_ENCODED, nullptr)) {
    host.reset(g_strdup(g_uri_get_host(parsed)));
    g_uri_unref(parsed);
  }
  if (!host || g_strcmp0(host.get(), "localhost") != 0) return plain(403, "Alamat tidak diizinkan.");

  GCharPtr path(g_uri_unescape_string(webkit_uri_scheme_request_get_path(request), nullptr));
  if (!path) return plain(400, "Alamat tidak valid.");
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  return handler(SchemeRequest{method ? method : "GET", path.get()});
}

void finish(WebKitURISchemeRequest* request, const SchemeResponse& response) {
  // The bytes stay in the shared string; GLib releases our hold on it.
  auto holder = std::make_unique<std::shared_ptr<const std::string>>(response.body);
  const auto& body = **holder;
  GBytes* bytes = g_bytes_new_with_free_func(body.data(), body.size(),
                                             [](gpointer data) {
                                               std::unique_ptr<std::shared_ptr<const std::string>> owned(
                                                   static_cast<std::shared_ptr<const std::string>*>(data));
                                             },
                                             holder.release());
  auto stream = GRef<GInputStream>::adopt(g_memory_input_stream_new_from_bytes(bytes));
  g_bytes_unref(bytes);

  auto reply = GRef<WebKitURISchemeResponse>::adopt(
      webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(body.size())));
  webkit_uri_scheme_response_set_status(reply.get(), static_cast<guint>(response.status), nullptr);
  webkit_uri_scheme_response_set_content_type(reply.get(), response.contentType.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  // fetch() reads the type from the headers, not from the content type above.
  soup_message_headers_append(headers, "Content-Type", response.contentType.c_str());
  for (const auto& [name, value] : response.headers) soup_message_headers_append(headers, name.c_str(), value.c_str());
  webkit_uri_scheme_response_set_http_headers(reply.get(), headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, reply.get());
}

}  // namespace

void registerDocumentScheme(WebKitWebContext* context, const std::string& scheme, SchemeHandler handler) {
  auto owned = std::make_unique<SchemeHandler>(std::move(handler));
  webkit_web_context_register_uri_scheme(
      context, scheme.c_str(),
      [](WebKitURISchemeRequest* request, gpointer data) {
        const auto& handler = *static_cast<const SchemeHandler*>(data);
        SchemeResponse response;
        try {
          response = answer(handler, request);
        } catch (const std::exception& error) {
          // A document that cannot be produced (a corrupt stream) is a server
          // error for that one request, reported to the page like one.
          g_warning("%s: %s", webkit_uri_scheme_request_get_path(request), error.what());
          response = plain(500, "Dokumen tidak dapat dibaca.");
        }
        finish(request, response);
      },
      owned.release(), [](gpointer data) { std::unique_ptr<SchemeHandler> handler(static_cast<SchemeHandler*>(data)); });

  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

}  // namespace pilvo::shell::gtk
