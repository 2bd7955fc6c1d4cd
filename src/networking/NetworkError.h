#pragma once

/// Why an HTTP request of `NetworkController` produced no record. The values are the error codes.
enum class NetworkError {
    noConnection = 0, ///< never produced by the client; kept for callers that name it
    noDataReturned = 1,
    dataNotDecodable = 2,
    unauthorized = 3,
    unknown = 4,
    internalServerError = 5,
    incorrectParameters = 6,
};
