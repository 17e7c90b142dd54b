// The small elements an ElementStream hands out: names, attributes and texts in UTF-8, in the
// form the written file takes them (what the DOM would hold, encoded: malformed sequences and lone
// surrogates already U+FFFD), in pools that keep their memory from one element to the next, so
// that writing a long list makes no allocation per element once the pools have grown. One thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace QV::XML
{

class ScratchTree
{
public:
    static constexpr uint32_t sc_uNone = UINT32_MAX;

    struct Attribute
    {
        std::string name;
        std::string value;
    };
    // A child is an element or a text, each by its index in its own pool.
    struct Child
    {
        bool text;
        uint32_t index;
    };
    struct Element
    {
        std::string name;
        uint32_t parent = sc_uNone;
        // Only the first attributeCount are in use; the rest keep their memory for later.
        std::vector<Attribute> attributes;
        uint32_t attributeCount = 0;
        std::vector<Child> children;
    };

    // A new element without parent, attributes or children.
    uint32_t newElement(std::string_view name)
    {
        if (m_nElements == m_elements.size())
            m_elements.emplace_back();
        Element& element = m_elements[m_nElements];
        element.name.assign(name);
        element.parent = sc_uNone;
        element.attributeCount = 0;
        element.children.clear();
        return static_cast<uint32_t>(m_nElements++);
    }

    uint32_t newText(std::string_view text)
    {
        if (m_nTexts == m_texts.size())
            m_texts.emplace_back();
        m_texts[m_nTexts].assign(text);
        return static_cast<uint32_t>(m_nTexts++);
    }

    // Every index handed out before is invalid afterwards.
    void clear()
    {
        m_nElements = 0;
        m_nTexts = 0;
    }

    // Room for the conversions of a name and a value on their way in; their contents are the
    // caller's until the next call.
    std::string& nameBuffer() { return m_nameBuffer; }
    std::string& valueBuffer() { return m_valueBuffer; }

    Element& element(uint32_t index) { return m_elements[index]; }
    const Element& element(uint32_t index) const { return m_elements[index]; }
    std::string& text(uint32_t index) { return m_texts[index]; }
    const std::string& text(uint32_t index) const { return m_texts[index]; }

    // An attribute of the same name takes the new value in its place.
    void setAttribute(uint32_t index, std::string_view name, std::string_view value)
    {
        Element& target = m_elements[index];
        for (uint32_t i = 0; i < target.attributeCount; ++i)
            if (target.attributes[i].name == name)
            {
                target.attributes[i].value.assign(value);
                return;
            }
        if (target.attributeCount == target.attributes.size())
            target.attributes.emplace_back();
        Attribute& attribute = target.attributes[target.attributeCount++];
        attribute.name.assign(name);
        attribute.value.assign(value);
    }

    const std::string* findAttribute(uint32_t index, std::string_view name) const
    {
        const Element& target = m_elements[index];
        for (uint32_t i = 0; i < target.attributeCount; ++i)
            if (target.attributes[i].name == name)
                return &target.attributes[i].value;
        return nullptr;
    }

    void appendElement(uint32_t parent, uint32_t child)
    {
        m_elements[child].parent = parent;
        m_elements[parent].children.push_back({false, child});
    }

    void appendText(uint32_t parent, std::string_view text)
    {
        const uint32_t index = newText(text);
        m_elements[parent].children.push_back({true, index});
    }

private:
    // Elements and texts stay constructed past clear, with the memory of their strings.
    std::vector<Element> m_elements;
    size_t m_nElements = 0;
    std::vector<std::string> m_texts;
    size_t m_nTexts = 0;
    std::string m_nameBuffer;
    std::string m_valueBuffer;
};

} // namespace QV::XML
