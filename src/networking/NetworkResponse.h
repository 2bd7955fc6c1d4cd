#pragma once

#include "networking/NetworkError.h"

#include <optional>
#include <utility>
#include <variant>

/// The outcome of one request: the decoded record, or why there is none.
template <typename Record> class NetworkResponse final {
public:
    static NetworkResponse success(Record object) { return NetworkResponse(std::move(object)); }
    static NetworkResponse failure(NetworkError error) { return NetworkResponse(error); }

    bool isSuccess() const { return std::holds_alternative<Record>(m_value); }
    /// The record of a success, null for a failure.
    const Record* object() const { return std::get_if<Record>(&m_value); }
    /// The error of a failure, none for a success.
    std::optional<NetworkError> error() const {
        if (const auto* error = std::get_if<NetworkError>(&m_value)) {
            return *error;
        }
        return std::nullopt;
    }

private:
    explicit NetworkResponse(Record object) : m_value(std::move(object)) {}
    explicit NetworkResponse(NetworkError error) : m_value(error) {}

    std::variant<Record, NetworkError> m_value;
};
