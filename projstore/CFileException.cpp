/*
 * Builds the exception's text from the operation, the path and the system's wording for the errno
 * given.
 */
#include "projstore/CFileException.h"

#include <cstring>

CFileException::CFileException(const std::string &operation, const std::string &path, int error)
    : std::runtime_error(operation + " " + path + ": " + std::strerror(error)), m_nError(error),
      m_strPath(path)
{
}
