// Loading configuration files: format choice, the strict readers, the legacy fallback and its
// quirks, and every failure message of the loader.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "helpers/scratch_dir.h"
#include "runtime/config/config_loader.h"

namespace qx {
namespace {

using Tokens = std::vector<std::string>;

// Each test gets its own scratch directory in dir_, and each load writes a fresh file under the
// given name, replacing the text an earlier load of that name wrote.
class ConfigLoader : public ::testing::Test {
  protected:
    // Writes `text` to a file of that name in the scratch directory and loads it.
    Expected<ConfigLoadReport, RuntimeError> load(const std::string& name,
                                                  const std::string& text) {
        const std::string path = dir_ / name;
        std::ofstream(path, std::ios::binary) << text;
        // The extension of the name picks the reader, so the name passed to load matters as much
        // as the text.
        return load_engine_config_report_from_path(path);
    }

    // Loads a file the strict reader must reject; returns the legacy report.
    ConfigLoadReport load_legacy(const std::string& name, const std::string& text) {
        auto r = load(name, text);
        // A failed load is recorded as a test failure and yields a default report, so the checks
        // that follow run against the defaults instead of stopping the test.
        EXPECT_TRUE(r) << r.error().display();
        if (!r) {
            return {};
        }
        EXPECT_TRUE(r->used_legacy_fallback);
        EXPECT_TRUE(r->warning);
        return *r;
    }

    qx_test::ScratchDir dir_;
};

TEST_F(ConfigLoader, TypedTomlFillsEveryField) {
    // The strict TOML reader: 1_000 uses TOML's digit separator, " otp " is trimmed in the token
    // list, " CQG " is trimmed before it is matched, unknown keys and inline tables are skipped,
    // and an empty app_name stays empty.
    const auto r = load("c.toml", R"(
instance_id = "desk-1"
enable_persistence = true
signal_threshold = -3
data_root = "/srv/qx"
audit_log_path = "logs/audit.log"
audit_max_bytes = 4096
audit_max_files = 0
audit_redact_tokens = ["pin", " otp "]
data_retention_max_bytes = 1_000
data_retention_max_age_secs = 60
endpoint = "tcp://top:1"
unknown_key = { nested = true }

[adapter]
provider = " CQG "
endpoint = "tcp://adapter:2"
app_name = ""

[adapter.credentials]
key_id_env = "KEY"
secret_env = "SECRET"
)");
    ASSERT_TRUE(r) << r.error().display();
    EXPECT_EQ(r->format, "toml");
    EXPECT_FALSE(r->used_legacy_fallback);
    EXPECT_FALSE(r->warning);
    const EngineConfig& c = r->config;
    EXPECT_EQ(c.instance_id, "desk-1");
    EXPECT_TRUE(c.enable_persistence);
    EXPECT_EQ(c.signal_threshold, -3);
    EXPECT_EQ(c.data_root, "/srv/qx");
    EXPECT_EQ(c.audit_log_path, "logs/audit.log");
    EXPECT_EQ(c.audit_max_bytes, 4096u);
    EXPECT_EQ(c.audit_max_files, 0u);
    EXPECT_EQ(c.audit_redact_tokens, (Tokens{"pin", "otp"}));
    EXPECT_EQ(c.data_retention_max_bytes, 1000u);
    EXPECT_EQ(c.data_retention_max_age_secs, 60u);
    EXPECT_EQ(c.adapter.provider, ProviderKind::Cqg);
    EXPECT_EQ(c.adapter.endpoint, "tcp://adapter:2") << "the adapter section wins";
    EXPECT_EQ(c.adapter.app_name, "");
    EXPECT_EQ(c.adapter.credentials, (CredentialsRef{"KEY", "SECRET"}));
}

TEST_F(ConfigLoader, TypedJsonWithNullsAsAbsent) {
    // Both limits are the largest values of their types and load exactly; a token string is split
    // at commas and trimmed, with blank entries dropped, so "a, ,b" gives a and b.
    const auto r = load("c.json", R"({
  "instance_id": "j",
  "signal_threshold": 9223372036854775807,
  "audit_max_bytes": 18446744073709551615,
  "audit_redact_tokens": "a, ,b",
  "data_root": null,
  "provider": "rithmic",
  "credentials": {"key_id_env": "K"},
  "credentials_secret_env": "S",
  "adapter": {"endpoint": "tcp://x", "credentials": null},
  "extra": [1, {"deep": null}]
})");
    ASSERT_TRUE(r) << r.error().display();
    EXPECT_EQ(r->format, "json");
    EXPECT_FALSE(r->used_legacy_fallback);
    const EngineConfig& c = r->config;
    EXPECT_EQ(c.instance_id, "j");
    EXPECT_EQ(c.signal_threshold, INT64_MAX);
    EXPECT_EQ(c.audit_max_bytes, UINT64_MAX);
    EXPECT_EQ(c.audit_redact_tokens, (Tokens{"a", "b"}));
    EXPECT_EQ(c.data_root, "data") << "null leaves the default";
    // The top-level credentials object gives key_id_env and credentials_secret_env gives the
    // secret; the two halves join into one reference.
    EXPECT_EQ(c.adapter.provider, ProviderKind::Rithmic);
    EXPECT_EQ(c.adapter.credentials, (CredentialsRef{"K", "S"}))
        << "a null adapter.credentials is absent, so the top-level section is in force";
}

TEST_F(ConfigLoader, ReadFailuresAndUnsupportedFormats) {
    // The extension is matched with its case, so .TOML is not taken as TOML.
    auto r = load("c.TOML", "instance_id = \"x\"\n");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), RuntimeError::config("unsupported config format; use .json or .toml"));
    r = load("toml", "instance_id = \"x\"\n");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, RuntimeErrorKind::Config) << "a name shorter than the extension";

    // The file is missing, so the read fails before an unsupported extension could be reported:
    // ENOENT, shown as (os error 2).
    r = load_engine_config_report_from_path(dir_ / "missing.yaml");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, RuntimeErrorKind::Io) << "the file is read before the extension";
    EXPECT_NE(r.error().message.find("(os error 2)"), std::string::npos) << r.error().message;

    // The byte 0xff is never valid in UTF-8; the text is refused while it is read, before any JSON
    // parsing.
    r = load("bad.json", "{\"instance_id\": \"\xff\"}");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, RuntimeErrorKind::Io) << "invalid UTF-8 is a read failure";

    const auto plain = load_engine_config_from_path(dir_ / "missing.toml");
    ASSERT_FALSE(plain);
    EXPECT_EQ(plain.error().kind, RuntimeErrorKind::Io);
}

TEST_F(ConfigLoader, StrictTomlRejectionsFallBackToTheLegacyReader) {
    struct Case {
        const char* what;
        std::string text;
        std::string strict_error_part;  // must appear in the warning
    };
    // Each text is refused by the strict TOML reader for the reason given and then read by the
    // legacy reader, which takes values as written.
    const Case cases[] = {
        {"quoted number", "audit_max_bytes = \"4096\"\n", "audit_max_bytes: expected an integer"},
        {"duplicate key", "audit_max_bytes = 1\naudit_max_bytes = 4096\n", "line 2"},
        {"syntax error", "audit_max_bytes = 4096\ninstance_id = \"unterminated\n", "line 2"},
        {"beyond the reader's integers", "audit_max_bytes = 18446744073709551615\n",
         "not representable"},
        {"wrong nested type", "audit_max_bytes = 4096\n[adapter]\napp_name = 5\n",
         "adapter.app_name: expected a string"},
        {"float for string", "audit_max_bytes = 4096\ndata_root = 1.5\n",
         "data_root: expected a string, found a floating-point number (line 2"},
        {"string for boolean", "enable_persistence = \"TRUE\"\n",
         "enable_persistence: expected a boolean, found a string"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ConfigLoadReport r = load_legacy("c.toml", c.text);
        EXPECT_EQ(r.format, "toml");
        // The warning is the strict error placed between a fixed prefix and a fixed suffix; only
        // the middle changes from case to case.
        const std::string prefix =
            "loaded config via legacy toml fallback after strict parse failed: ";
        const std::string suffix =
            "; prefer typed top-level runtime keys with nested adapter and adapter.credentials "
            "sections";
        ASSERT_TRUE(r.warning);
        const std::string& w = *r.warning;
        EXPECT_EQ(w.substr(0, prefix.size()), prefix) << w;
        ASSERT_GE(w.size(), suffix.size());
        EXPECT_EQ(w.substr(w.size() - suffix.size()), suffix) << w;
        EXPECT_NE(w.find(c.strict_error_part), std::string::npos) << w;
    }
    // The legacy reader strips the quotes from "4096" and reads the number.
    EXPECT_EQ(load_legacy("c.toml", cases[0].text).config.audit_max_bytes, 4096u);
    EXPECT_EQ(load_legacy("c.toml", cases[1].text).config.audit_max_bytes, 4096u)
        << "the later legacy assignment wins";
    EXPECT_EQ(load_legacy("c.toml", cases[3].text).config.audit_max_bytes, UINT64_MAX)
        << "TOML integers are signed 64-bit; the legacy reader takes the full unsigned range";
}

TEST_F(ConfigLoader, TomlFailuresOfBothReaders) {
    // -1 fails the strict reader as out of range and the legacy reader as an invalid u64; the
    // error holds both, the strict message after its prefix and the legacy one at the end.
    auto r = load("c.toml", "audit_max_bytes = -1\n");
    ASSERT_FALSE(r);
    const std::string prefix = "strict toml parse failed: ";
    const std::string suffix =
        "; legacy fallback failed: config error: invalid u64 for audit_max_bytes: -1";
    const std::string& m = r.error().message;
    EXPECT_EQ(r.error().kind, RuntimeErrorKind::Config);
    EXPECT_EQ(m.substr(0, prefix.size()), prefix) << m;
    ASSERT_GT(m.size(), prefix.size() + suffix.size());
    EXPECT_EQ(m.substr(m.size() - suffix.size()), suffix) << m;
    EXPECT_NE(m.find("audit_max_bytes: -1 is out of range for an unsigned 64-bit integer (line 1"),
              std::string::npos)
        << m;

    // The legacy reader cannot read a line with no '=', and that failure comes back alone as
    // "invalid toml line", with no strict message before it.
    r = load("c.toml", "instance_id = 'x\njust some words\n");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), RuntimeError::config("invalid toml line"));

    // The strict reader refuses the number 7 where it wants a string; the legacy reader reads it
    // as the text "7", which names no provider.
    r = load("c.toml", "audit_max_bytes = 5\n[adapter]\nprovider = 7\n");
    ASSERT_FALSE(r);
    EXPECT_NE(r.error().message.find("legacy fallback failed: config error: unknown provider: 7"),
              std::string::npos)
        << r.error().message;

    // Strict TOML accepts this file; the unknown provider is found afterwards, when the values are
    // mapped.
    r = load("c.toml", "[adapter]\nprovider = \"nasdaq\"\n");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), RuntimeError::config("unknown provider: nasdaq"))
        << "a mapping error after a strict success is returned as it is";
}

TEST_F(ConfigLoader, LegacyTomlQuirks) {
    // The quoted number makes the strict reader fail; everything else shows how the legacy
    // reader reads lines.
    const ConfigLoadReport r = load_legacy("c.toml",
                                           "audit_max_bytes = \"100\"\r\n"
                                           "instance_id = 'single'   # a comment\r\n"
                                           "data_root = \"a#b\"\n"
                                           "audit_log_path = \"x\" = \"y\"\n"
                                           "audit_redact_tokens = [\"p\", \"q\"]\n"
                                           "provider = \"rithmic\"\n"
                                           "   # only a comment\n"
                                           "[ adapter ]\n"
                                           "provider = \" CQG \"\n"
                                           "[[adapter]]\n"
                                           "endpoint = \"ignored\"\n"
                                           "[adapter.credentials]\n"
                                           "key_id_env = KEY\n"
                                           "secret_env = \"SECRET\"\n");
    const EngineConfig& c = r.config;
    // Quoting "100" makes the strict reader fail; CRLF endings leave no carriage return in the
    // values, and a comment after a value is dropped.
    EXPECT_EQ(c.audit_max_bytes, 100u);
    EXPECT_EQ(c.instance_id, "'single'") << "single quotes stay";
    EXPECT_EQ(c.data_root, "\"a") << "cut at '#', the opening quote stays";
    EXPECT_EQ(c.audit_log_path, "x\" = \"y") << "only one enclosing pair is removed";
    EXPECT_EQ(c.audit_redact_tokens, (Tokens{"p", "q"})) << "an array is read as a list";
    EXPECT_EQ(c.adapter.provider, ProviderKind::Cqg)
        << "provider under [adapter] is adapter.provider, which wins; its value is trimmed";
    EXPECT_FALSE(c.adapter.endpoint) << "[[adapter]] names the section \"[adapter]\"";
    // key_id_env = KEY has no quotes and is still taken as the text KEY.
    EXPECT_EQ(c.adapter.credentials, (CredentialsRef{"KEY", "SECRET"}));
}

TEST_F(ConfigLoader, JsonFallbackAndItsQuirks) {
    // A duplicate key fails the strict reader; the legacy reader takes the later value.
    ConfigLoadReport r = load_legacy("c.json", R"({
  "audit_max_bytes": 1,
  "audit_max_bytes": "2048",
  "instance_id" : " spaced " ,
  "adapter": {
    "provider": "CQG",
    "credentials": {
      "key_id_env": "NESTED_KEY",
      "secret_env": "NESTED_SECRET"
    }
  },
  "credentials_key_id_env": "K",
  "credentials_secret_env": "S"
})");
    EXPECT_EQ(r.format, "json");
    EXPECT_NE(r.warning->find("loaded config via legacy json fallback after strict parse failed: "
                              "duplicate key `audit_max_bytes`"),
              std::string::npos)
        << *r.warning;
    // The later "2048" is quoted, and the legacy reader still reads it as a number.
    EXPECT_EQ(r.config.audit_max_bytes, 2048u);
    EXPECT_EQ(r.config.instance_id, " spaced ") << "the quotes go, the spaces inside stay";
    EXPECT_EQ(r.config.adapter.provider, ProviderKind::Cqg) << "nesting is not tracked";
    EXPECT_EQ(r.config.adapter.credentials, (CredentialsRef{"K", "S"}))
        << "nested credential names are stored under their own names and not read";

    // "7" is quoted where strict JSON wants a number and 5 is a number where it wants a string;
    // the legacy reader takes both as text and converts each to its field's type.
    r = load_legacy("c.json", "{\n\"audit_max_files\": \"7\",\n\"data_root\": 5\n}\n");
    EXPECT_EQ(r.config.audit_max_files, 7u);
    EXPECT_EQ(r.config.data_root, "5");
    EXPECT_NE(r.warning->find("data_root: expected a string, found an integer"), std::string::npos)
        << "the first error in field order is named: " << *r.warning;

    // The trailing comma fails the strict reader; the legacy reader then refuses -1 for an
    // unsigned field, and both failures end up in one message.
    auto bad = load("c.json", "{\n\"audit_max_bytes\": -1,\n}\n");
    ASSERT_FALSE(bad);
    const std::string& m = bad.error().message;
    EXPECT_EQ(m.rfind("strict json parse failed: ", 0), 0u) << m;
    const std::string suffix =
        "; legacy fallback failed: config error: invalid u64 for audit_max_bytes: -1";
    EXPECT_EQ(m.substr(m.size() - suffix.size()), suffix) << m;

    // parse_config_json maps the parsed text and returns the mapping error as it is, with no
    // strict or legacy prefix.
    const auto mapped = parse_config_json(R"({"provider": "nope"})");
    ASSERT_FALSE(mapped);
    EXPECT_EQ(mapped.error(), RuntimeError::config("unknown provider: nope"));
}

// A file the strict reader rejects and in which the legacy reader finds no key it knows is
// not taken for a configuration of defaults: the settings the host wrote would be replaced
// silently (a one-line JSON document holds no legacy pairs at all).
TEST_F(ConfigLoader, LegacyReadingOfNoKnownKeyFails) {
    struct Case {
        const char* name;
        const char* text;
        const char* strict_error;  // part of the strict reader's message
    };
    // Each text fails the strict reader, and the legacy reader finds no line with a key it knows:
    // two are single-line objects, one is an array, and two hold no known key.
    const Case cases[] = {
        {"c.json",
         R"({"instance_id":"desk-1","audit_log_path":"/x/a.log","audit_max_files":5,)"
         R"("audit_max_files":5})",
         "duplicate key `audit_max_files`"},
        {"c.json", R"({"instance_id": "a"} trailing)", ""},
        {"c.json", "not json at all\n", ""},
        {"c.json", "[1, 2]", "expected an object at the top level"},
        {"c.toml", "colour = \"blue\n", ""},
    };
    for (const Case& c : cases) {
        const auto r = load(c.name, c.text);
        ASSERT_FALSE(r) << c.text;
        // Drops the leading "c.", leaving "json" or "toml" for the expected prefix.
        const std::string format = std::string(c.name).substr(2);
        const std::string& m = r.error().message;
        EXPECT_EQ(r.error().kind, RuntimeErrorKind::Config);
        EXPECT_EQ(m.rfind("strict " + format + " parse failed: ", 0), 0u) << m;
        // An empty strict_error is found at position 0 of any message, so those cases check only
        // the prefix and the suffix.
        EXPECT_NE(m.find(c.strict_error), std::string::npos) << m;
        const std::string suffix =
            "; legacy fallback failed: config error: no configuration key recognised";
        ASSERT_GT(m.size(), suffix.size());
        EXPECT_EQ(m.substr(m.size() - suffix.size()), suffix) << m;
    }

    // A blank file holds nothing to lose: it still loads the built-in defaults.
    EXPECT_EQ(load_legacy("c.json", " \n").config, EngineConfig{});
    // One recognised key is enough for the legacy reading to stand.
    EXPECT_EQ(
        load_legacy("c.json", "{\n\"instance_id\": \"a\",\n\"colour\": 1,\n}\n").config.instance_id,
        "a");
}

TEST_F(ConfigLoader, CredentialHalvesAcrossSections) {
    // A key name with no secret name anywhere is refused, since credentials come only in whole
    // pairs.
    auto r = load("c.toml", "[adapter.credentials]\nkey_id_env = \"K\"\n");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(),
              RuntimeError::config("credentials require both key_id_env and secret_env"));

    // The top-level secret name fills the half the section left out, so the pair is complete.
    r = load("c.toml",
             "credentials_secret_env = \"S\"\n[adapter.credentials]\nkey_id_env = \"K\"\n");
    ASSERT_TRUE(r) << r.error().display();
    EXPECT_EQ(r->config.adapter.credentials, (CredentialsRef{"K", "S"}));
}

TEST_F(ConfigLoader, RedactTokenForms) {
    struct Case {
        const char* line;
        Tokens tokens;
    };
    const Case cases[] = {
        {"audit_redact_tokens = \"\"", Tokens{}},
        {"audit_redact_tokens = []", Tokens{}},
        {"audit_redact_tokens = \" pin , , otp \"", Tokens{"pin", "otp"}},
    };
    for (const Case& c : cases) {
        const auto r = load("c.toml", std::string(c.line) + "\n");
        ASSERT_TRUE(r) << c.line;
        EXPECT_FALSE(r->used_legacy_fallback) << c.line;
        EXPECT_EQ(r->config.audit_redact_tokens, c.tokens) << c.line;
    }
    // An array holding a number fails the strict reader, whose warning names the types it takes;
    // the legacy reader still reads the line.
    const ConfigLoadReport mixed = load_legacy("c.toml", "audit_redact_tokens = [\"a\", 1]\n");
    EXPECT_NE(mixed.warning->find("audit_redact_tokens: expected an array of strings or a string"),
              std::string::npos)
        << *mixed.warning;
}

// The legacy readers keep values as written, but a redaction list written as an array (or as a
// single-quoted text) is read as a list: reading it as comma-separated text would keep the
// brackets and quotes in the tokens, which then never match, and the secrets would be written
// in clear.
TEST_F(ConfigLoader, LegacyRedactTokenListsAreReadAsLists) {
    struct Case {
        const char* value;
        Tokens tokens;
    };
    // Both legacy readers read each value as a list: quotes of either kind are stripped, escapes
    // inside double quotes are decoded, commas inside quotes stay, blank entries are dropped, and
    // an unbracketed text is split at commas.
    const Case cases[] = {
        {R"(["alpha", "beta"])", Tokens{"alpha", "beta"}},
        {R"([ 'alpha' , "be,ta", ])", Tokens{"alpha", "be,ta"}},
        {R"(["a\"b", "c\\d", "t\tab"])", Tokens{"a\"b", "c\\d", "t\tab"}},
        {R"([bare, " spaced ", ""])", Tokens{"bare", "spaced"}},
        {"[]", Tokens{}},
        {"'alpha, beta'", Tokens{"alpha", "beta"}},
        {R"("alpha, beta")", Tokens{"alpha", "beta"}},
        {"alpha, beta", Tokens{"alpha", "beta"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        // The quoted number fails the strict TOML reader, so the legacy reader reads the file.
        const ConfigLoadReport toml =
            load_legacy("c.toml", std::string("signal_threshold = \"7\"\naudit_redact_tokens = ") +
                                      c.value + "\n");
        EXPECT_EQ(toml.config.audit_redact_tokens, c.tokens);
        // A duplicate key fails the strict JSON reader.
        const ConfigLoadReport json = load_legacy(
            "c.json", std::string("{\n\"signal_threshold\": 7,\n\"signal_threshold\": 8,\n"
                                  "\"audit_redact_tokens\": ") +
                          c.value + ",\n\"instance_id\": \"x\"\n}\n");
        EXPECT_EQ(json.config.audit_redact_tokens, c.tokens);
        EXPECT_EQ(json.config.instance_id, "x");
    }

    // A list the line readers cannot see whole is refused rather than read as odd tokens: a
    // JSON array over several lines, or an unterminated one.
    const char* broken[] = {"[", R"(["alpha")", R"(["alpha", "be])", R"(['alpha])"};
    // Each value leaves a bracket or a quote unclosed on its line; the legacy JSON reader refuses
    // it, and the message ends with the value as written.
    for (const char* value : broken) {
        SCOPED_TRACE(value);
        auto r = load("c.json", std::string("{\n\"a\": 1,\n\"a\": 2,\n\"audit_redact_tokens\": ") +
                                    value + "\n}\n");
        ASSERT_FALSE(r);
        const std::string suffix = std::string(
                                       "; legacy fallback failed: config error: invalid "
                                       "list for audit_redact_tokens: ") +
                                   value;
        const std::string& m = r.error().message;
        ASSERT_GE(m.size(), suffix.size());
        EXPECT_EQ(m.substr(m.size() - suffix.size()), suffix) << m;
    }
    // The array opens on the key's line and closes three lines later, so that line holds only "["
    // and is refused the same way.
    const auto multi_line = load("c.json",
                                 "{\n\"a\": 1,\n\"a\": 2,\n\"audit_redact_tokens\": [\n"
                                 "  \"alpha\",\n  \"beta\"\n]\n}\n");
    ASSERT_FALSE(multi_line);
    EXPECT_NE(multi_line.error().message.find("invalid list for audit_redact_tokens: ["),
              std::string::npos)
        << multi_line.error().message;
}

}  // namespace
}  // namespace qx

namespace qx {
namespace {

TEST_F(ConfigLoader, TheClockKeyInEveryForm) {
    struct Case {
        const char* name;
        const char* text;
        EngineClock clock;
        bool legacy;
    };
    // The key is optional and defaults to the system clock; the strict readers trim the value and
    // accept " Event " as well as "event".
    const Case cases[] = {
        {"absent.toml", "instance_id = \"x\"\n", EngineClock::System, false},
        {"typed.toml", "clock = \"event\"\n", EngineClock::Event, false},
        {"typed.json", R"({"clock": " Event "})", EngineClock::Event, false},
        {"system.json", R"({"clock": "system"})", EngineClock::System, false},
        // Not TOML (a bare word): the legacy reader takes the key as text.
        {"legacy.toml", "clock = event\n", EngineClock::Event, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto r = load(c.name, c.text);
        ASSERT_TRUE(r) << r.error().display();
        EXPECT_EQ(r->config.clock, c.clock);
        EXPECT_EQ(r->used_legacy_fallback, c.legacy);
    }
    // "wall" is a valid TOML string, so the strict read succeeds and the mapping error comes back
    // alone.
    const auto wall = load("wall.toml", "clock = \"wall\"\n");
    ASSERT_FALSE(wall);
    EXPECT_EQ(wall.error().display(), "config error: unknown clock: wall");
    // Over several lines, so that the legacy reader sees the key after the strict one refused it.
    const auto number = load("number.json", "{\n  \"clock\": 1\n}\n");
    ASSERT_FALSE(number);
    EXPECT_NE(number.error().display().find("clock: expected a string"), std::string::npos)
        << number.error().display();
    EXPECT_NE(number.error().display().find("unknown clock: 1"), std::string::npos);
}

}  // namespace
}  // namespace qx
