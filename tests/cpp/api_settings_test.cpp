#include "server/api_settings.hpp"
#include "server/serve_options.hpp"

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>

namespace pilvo {
namespace {

using std::chrono::milliseconds;

const std::string kKey = "sb_publishable_" + std::string(31, 'K');

ServeOptions parse(const std::vector<std::string>& arguments, std::map<std::string, std::string> environment = {}) {
  return parseServeOptions(arguments, [&environment](const char* name) -> const char* {
    const auto it = environment.find(name);
    return it == environment.end() ? nullptr : it->second.c_str();
  });
}

std::string failureOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const std::invalid_argument& error) {
    return error.what();
  }
  return "";
}

TEST(ModelAddress, AcceptsARootAnApiBaseOrTheWholeEndpoint) {
  const struct {
    const char* url;
    const char* origin;
    const char* path;
  } cases[] = {
      {"http://127.0.0.1:11434/v1", "http://127.0.0.1:11434", "/v1/chat/completions"},
      {"http://127.0.0.1:11434/v1/", "http://127.0.0.1:11434", "/v1/chat/completions"},
      {"http://localhost:8080", "http://localhost:8080", "/v1/chat/completions"},
      {"http://localhost:8080/", "http://localhost:8080", "/v1/chat/completions"},
      {"HTTPS://api.example.com/openai/v1/chat/completions", "https://api.example.com", "/openai/v1/chat/completions"},
      {"http://[::1]:8080/v1", "http://[::1]:8080", "/v1/chat/completions"},
      {"http://model-host/api", "http://model-host", "/api/chat/completions"},
  };
  for (const auto& [url, origin, path] : cases) {
    const auto address = parseUpstreamAddress(url, kChatUpstream);
    EXPECT_EQ(address.origin, origin) << url;
    EXPECT_EQ(address.path, path) << url;
  }
}

TEST(ModelAddress, RefusesAddressesItCannotUseOrThatCouldHideSecrets) {
  for (const char* url : {"", "127.0.0.1:11434", "ftp://host/v1", "http://", "http://:8080", "http://host:0/v1",
                          "http://host:70000", "http://user:sandi@host/v1", "http://host/v1?key=abc",
                          "http://host/v1#x", "http://host name/v1", "http://[::1/v1", "http://host:80a/v1"}) {
    EXPECT_EQ(failureOf([url] { parseUpstreamAddress(url, kChatUpstream); }),
              "Alamat model tidak valid: \"" + std::string(url) +
                  "\". Gunakan bentuk http://host:port/v1, misalnya http://127.0.0.1:11434/v1.")
        << url;
  }
}

TEST(CloudSettings, AcceptsOnlyAProjectOriginWithAPublishableKey) {
  EXPECT_EQ(failureOf([] { validateCloudSettings({}, "supabase.co"); }), "");
  EXPECT_EQ(failureOf([] { validateCloudSettings({"https://abc.supabase.co", kKey}, "supabase.co"); }), "");
  EXPECT_EQ(failureOf([] { validateCloudSettings({"https://ABC.Supabase.co", kKey}, "supabase.co"); }), "");

  const std::string together =
      "Alamat cloud dan kunci publishable harus diisi bersama (--cloud-url dan --cloud-key, atau PILVO_CLOUD_URL dan "
      "PILVO_CLOUD_PUBLISHABLE_KEY).";
  const std::string notPublishable =
      "Kunci cloud harus kunci publishable yang diawali sb_publishable_. Jangan memakai kunci rahasia: kunci ini "
      "dikirim ke peramban.";
  const auto badUrl = [](const std::string& url) {
    return "Alamat cloud tidak valid: \"" + url +
           "\". Gunakan alamat proyek tanpa jalur, misalnya https://nama-proyek.supabase.co";
  };
  const std::pair<CloudSettings, std::string> cases[] = {
      {{"https://abc.supabase.co", ""}, together},
      {{"", kKey}, together},
      {{"http://abc.supabase.co", kKey}, badUrl("http://abc.supabase.co")},
      {{"https://supabase.co", kKey}, badUrl("https://supabase.co")},
      {{"https://abc.supabase.co.evil.example", kKey}, badUrl("https://abc.supabase.co.evil.example")},
      {{"https://abcsupabase.co", kKey}, badUrl("https://abcsupabase.co")},
      {{"https://abc.supabase.co/rest", kKey}, badUrl("https://abc.supabase.co/rest")},
      {{"https://abc.supabase.co:8443", kKey}, badUrl("https://abc.supabase.co:8443")},
      {{"https://abc.supabase.co", "sb_secret_" + std::string(31, 'S')}, notPublishable},
      {{"https://abc.supabase.co", "eyJhbGciOiJIUzI1NiJ9.e30.sig"}, notPublishable},
      {{"https://abc.supabase.co", "sb_publishable_"}, notPublishable},
      {{"https://abc.supabase.co", "sb_publishable_abc\"def"}, notPublishable},
  };
  for (const auto& [cloud, message] : cases) {
    const auto failure = failureOf([&cloud = cloud] { validateCloudSettings(cloud, "supabase.co"); });
    EXPECT_EQ(failure, message) << cloud.url << " " << cloud.publishableKey;
    EXPECT_EQ(failure.find("sb_secret_"), std::string::npos) << "a secret key is never repeated";
  }
}

TEST(ServeOptions, ReadsTheLocalApiSettingsFromFlagsOverTheEnvironment) {
  const auto fromEnvironment = parse({}, {{"PILVO_CLOUD_URL", "https://env.supabase.co/"},
                                          {"PILVO_CLOUD_PUBLISHABLE_KEY", kKey},
                                          {"PILVO_MODEL_URL", "http://127.0.0.1:11434/v1"},
                                          {"PILVO_MODEL", "llama3.2"},
                                          {"PILVO_MODEL_API_KEY", "sk-lokal"},
                                          {"PILVO_MODEL_TIMEOUT", "30"}});
  EXPECT_EQ(fromEnvironment.cloud.url, "https://env.supabase.co") << "a trailing slash is dropped";
  EXPECT_EQ(fromEnvironment.cloud.publishableKey, kKey);
  EXPECT_EQ(fromEnvironment.model.origin, "http://127.0.0.1:11434");
  EXPECT_EQ(fromEnvironment.model.path, "/v1/chat/completions");
  EXPECT_EQ(fromEnvironment.model.model, "llama3.2");
  EXPECT_EQ(fromEnvironment.model.apiKey, "sk-lokal");
  EXPECT_EQ(fromEnvironment.model.totalTimeout, milliseconds(30000));
  EXPECT_EQ(fromEnvironment.model.idleTimeout, milliseconds(10000));

  const auto fromFlags = parse({"--cloud-url", "https://flag.supabase.co", "--cloud-key=" + kKey, "--model-url",
                                "http://localhost:8080", "--model", "qwen", "--model-timeout", "5"},
                               {{"PILVO_CLOUD_URL", "https://env.supabase.co"}, {"PILVO_MODEL", "llama3.2"}});
  EXPECT_EQ(fromFlags.cloud.url, "https://flag.supabase.co");
  EXPECT_EQ(fromFlags.model.origin, "http://localhost:8080");
  EXPECT_EQ(fromFlags.model.model, "qwen");
  EXPECT_EQ(fromFlags.model.totalTimeout, milliseconds(5000));
  EXPECT_EQ(fromFlags.model.idleTimeout, milliseconds(5000)) << "no single wait outlasts the whole answer";

  const auto none = parse({});
  EXPECT_FALSE(none.cloud.configured());
  EXPECT_FALSE(none.model.configured());
}

TEST(ServeOptions, ReadsTheVoiceServersFromFlagsOverTheEnvironmentAndTheirKeysFromTheEnvironmentOnly) {
  const auto fromEnvironment = parse({}, {{"PILVO_SPEECH_URL", "http://127.0.0.1:8000/v1"},
                                          {"PILVO_SPEECH_MODEL", "kokoro"},
                                          {"PILVO_SPEECH_API_KEY", "sk-suara"},
                                          {"PILVO_TRANSCRIBE_URL", "http://127.0.0.1:8080"},
                                          {"PILVO_TRANSCRIBE_MODEL", "small"},
                                          {"PILVO_TRANSCRIBE_API_KEY", "sk-dengar"}});
  EXPECT_EQ(fromEnvironment.speech.origin, "http://127.0.0.1:8000");
  EXPECT_EQ(fromEnvironment.speech.path, "/v1/audio/speech");
  EXPECT_EQ(fromEnvironment.speech.model, "kokoro");
  EXPECT_EQ(fromEnvironment.speech.apiKey, "sk-suara");
  EXPECT_EQ(fromEnvironment.transcription.origin, "http://127.0.0.1:8080");
  EXPECT_EQ(fromEnvironment.transcription.path, "/v1/audio/transcriptions");
  EXPECT_EQ(fromEnvironment.transcription.model, "small");
  EXPECT_EQ(fromEnvironment.transcription.apiKey, "sk-dengar");
  EXPECT_FALSE(fromEnvironment.model.configured());
  EXPECT_EQ(fromEnvironment.model.apiKey, "") << "each key belongs to its own server";

  const auto fromFlags = parse({"--speech-url=http://suara:9000/api/v1/audio/speech", "--speech-model", "piper",
                                "--transcribe-url", "http://dengar:9001/inference/v1", "--transcribe-model=large-v3"},
                               {{"PILVO_SPEECH_URL", "http://127.0.0.1:8000/v1"}, {"PILVO_TRANSCRIBE_MODEL", "small"}});
  EXPECT_EQ(fromFlags.speech.origin, "http://suara:9000");
  EXPECT_EQ(fromFlags.speech.path, "/api/v1/audio/speech");
  EXPECT_EQ(fromFlags.speech.model, "piper");
  EXPECT_EQ(fromFlags.transcription.path, "/inference/v1/audio/transcriptions");
  EXPECT_EQ(fromFlags.transcription.model, "large-v3");

  const auto none = parse({});
  EXPECT_FALSE(none.speech.configured());
  EXPECT_FALSE(none.transcription.configured());
}

TEST(ServeOptions, ExplainsWrongLocalApiSettingsInIndonesian) {
  const std::pair<std::vector<std::string>, const char*> cases[] = {
      {{"--model", "llama3.2"}, "Nama model diisi tanpa alamatnya. Tambahkan --model-url (atau PILVO_MODEL_URL)."},
      {{"--model-url", "http://h/v1", "--model-timeout", "0"},
       "Batas waktu model tidak valid: \"0\". Gunakan jumlah detik 1 sampai 600."},
      {{"--model-timeout", "601"}, "Batas waktu model tidak valid: \"601\". Gunakan jumlah detik 1 sampai 600."},
      {{"--model-timeout", "1.5"}, "Batas waktu model tidak valid: \"1.5\". Gunakan jumlah detik 1 sampai 600."},
      {{"--cloud-url", "https://abc.supabase.co"},
       "Alamat cloud dan kunci publishable harus diisi bersama (--cloud-url dan --cloud-key, atau PILVO_CLOUD_URL dan "
       "PILVO_CLOUD_PUBLISHABLE_KEY)."},
      {{"--model-api-key", "sk"}, "Pilihan tidak dikenal: --model-api-key"},
      {{"--speech-model", "kokoro"},
       "Nama model suara diisi tanpa alamatnya. Tambahkan --speech-url (atau PILVO_SPEECH_URL)."},
      {{"--transcribe-model", "small"},
       "Nama model transkripsi diisi tanpa alamatnya. Tambahkan --transcribe-url (atau PILVO_TRANSCRIBE_URL)."},
      {{"--speech-url", "suara:8000"},
       "Alamat server suara tidak valid: \"suara:8000\". Gunakan bentuk http://host:port/v1, misalnya "
       "http://127.0.0.1:8000/v1."},
      {{"--transcribe-url", "http://u:p@dengar/v1"},
       "Alamat server transkripsi tidak valid: \"http://u:p@dengar/v1\". Gunakan bentuk http://host:port/v1, "
       "misalnya http://127.0.0.1:8080/v1."},
      {{"--speech-api-key", "sk"}, "Pilihan tidak dikenal: --speech-api-key"},
      {{"--transcribe-api-key", "sk"}, "Pilihan tidak dikenal: --transcribe-api-key"},
  };
  for (const auto& [arguments, message] : cases) EXPECT_EQ(failureOf([&] { parse(arguments); }), message);
}

}  // namespace
}  // namespace pilvo
