// One text value of an XML document (an attribute value or a text content) with typed access.
#pragma once

#include <cstddef>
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

    // The texts setInt, setFloat and setDouble store, written with a closing NUL into a buffer of
    // sc_nNumberText bytes, for writers that need no Atom; the length.
    static constexpr size_t sc_nNumberText = 400;
    static size_t formatInt(int32_t value, char* buffer);
    static size_t formatFloat(float value, char* buffer);
    static size_t formatDouble(double value, char* buffer);
    bool getBinary(unsigned char* buffer, int size) const;

private:
    std::unique_ptr<char[]> m_pText;
};

} // namespace QV::XML
