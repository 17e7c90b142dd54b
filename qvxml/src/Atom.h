// One text value of an XML document (an attribute value or a text content) with typed access.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace QV::XML
{

class Atom
{
public:
    Atom() = default;
    Atom(const Atom& other);
    Atom& operator=(const Atom& other);

    void set(const char* text); // null stores ""
    void setString(const std::string& text);
    const char* get() const { return m_pText.get(); } // null while never set
    std::string getString() const;

    // Numbers are written and read in the "C" numeric form whatever the process locale is.
    void setInt(int32_t value);
    int32_t getInt() const;
    void setUnsigned(uint32_t value);
    uint32_t getUnsigned() const;
    void setFloat(float value); // "%9f"
    float getFloat() const;
    void setDouble(double value); // "%15f"
    double getDouble() const;

    void setBinary(const unsigned char* bytes, int count);
    bool getBinary(unsigned char* buffer, int size) const;

private:
    std::unique_ptr<char[]> m_pText;
};

} // namespace QV::XML
