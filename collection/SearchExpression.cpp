#include "collection/SearchExpression.h"

const float SearchExpression::s_fSimilarRange = 2.5f;

SearchExpression::~SearchExpression()
{
    // Unhook the successors one at a time: deleting m_next directly would recurse once per
    // comparison, and a long chain would exhaust the stack.
    SearchExpression* next = m_next;
    m_next = nullptr;
    while (next)
    {
        SearchExpression* after = next->m_next;
        next->m_next = nullptr;
        delete next;
        next = after;
    }
}

bool SearchExpression::isEmpty() const
{
    return m_attribute == eAttributeAll && m_operator == eOperatorEqual && m_valueMode == eValueModeText &&
           m_text.isEmpty() && !m_next;
}
