// Result code of every data-store operation that reports an error.
#pragma once

enum enErrorMessage {
    EM_SUCCESS = 0,
    EM_CREATE_FAILED = 1,     // a file or folder cannot be created
    EM_OPEN_FAILED = 2,       // an existing file cannot be opened
    EM_INVALID_CONTENT = 3,   // wrong magic, unparsable text, record past the end
    EM_NOT_OPEN = 4,
    EM_BAD_ARGUMENT = 5,      // null pointer, negative offset or length, bad name
    EM_PROJECT_SAVE_FAILED = 7,
    EM_DRIVE_NOT_FOUND = 8,
    EM_LAST_DRIVE = 9,
    EM_DRIVE_REFUSED = 10,    // name taken, project not open, or cannot be saved
    EM_FOLDER_NOT_OURS = 11,  // a drive's folder holds what the store did not make
    EM_FOLDER_OF_DROPPED = 12, // the folder holds a drive the project file's open dropped
};
