// What configures a market-data adapter: the provider, its endpoint and application name, and
// where its credentials are found. The engine's configuration carries one of these.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qx {

// The market-data provider; the numeric value enters the configuration digest.
enum class ProviderKind : std::uint8_t { Mock = 0, Rithmic = 1, Cqg = 2, Binance = 3 };

// The provider's configuration keyword: "mock", "rithmic", "cqg" or "binance".
constexpr std::string_view provider_keyword(ProviderKind p) noexcept {
    switch (p) {
        case ProviderKind::Rithmic:
            return "rithmic";
        case ProviderKind::Cqg:
            return "cqg";
        case ProviderKind::Binance:
            return "binance";
        case ProviderKind::Mock:
            break;
    }
    return "mock";
}

// Names of the environment variables holding a provider's credentials; never the secrets.
struct CredentialsRef {
    std::string key_id_env;
    std::string secret_env;

    friend bool operator==(const CredentialsRef&, const CredentialsRef&) = default;
};

struct AdapterConfig {
    ProviderKind provider = ProviderKind::Mock;
    std::optional<std::string> endpoint;
    std::optional<std::string> app_name;
    std::optional<CredentialsRef> credentials;

    friend bool operator==(const AdapterConfig&, const AdapterConfig&) = default;
};

}  // namespace qx
