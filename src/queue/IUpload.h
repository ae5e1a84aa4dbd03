#pragma once

namespace Queue
{
// Told by a get step each time it has stored one program file.
class IUpload
{
public:
    virtual void OnProgramStored(int status) = 0;

protected:
    ~IUpload() = default;
};
} // namespace Queue
