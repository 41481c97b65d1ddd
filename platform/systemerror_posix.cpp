/*
 * Reads errno, falling back to an input/output error when it is zero, and gives a full disk one
 * fixed text and any other error its standard message.
 */
#include "platform/systemerror.h"

#include <cerrno>

namespace platform {

std::error_code LastSystemError() {
    return errno != 0 ? std::error_code(errno, std::generic_category())
                      : std::make_error_code(std::errc::io_error);
}

std::string SystemErrorText(const std::error_code& error) {
    if (error == std::errc::no_space_on_device) return "диск заполнен";
    return error.message();
}

} // namespace platform
