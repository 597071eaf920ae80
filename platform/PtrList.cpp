/*
 * Forwards the calls of a list of void pointers to m_list, the list it wraps, so order and
 * positions are that member's alone. GetCount and GetSize return the same number.
 */
#include "PtrList.h"

CPtrList::CPtrList(INT_PTR nBlockSize) : m_list(nBlockSize) {}
CPtrList::~CPtrList() = default;

INT_PTR CPtrList::GetCount() const { return m_list.GetCount(); }
INT_PTR CPtrList::GetSize() const { return m_list.GetCount(); }
BOOL CPtrList::IsEmpty() const { return m_list.IsEmpty(); }
POSITION CPtrList::AddTail(void* pNewElement) { return m_list.AddTail(pNewElement); }
POSITION CPtrList::GetHeadPosition() const { return m_list.GetHeadPosition(); }
void*& CPtrList::GetNext(POSITION& rPosition) { return m_list.GetNext(rPosition); }
void* CPtrList::GetNext(POSITION& rPosition) const { return m_list.GetNext(rPosition); }
void CPtrList::RemoveAll() { m_list.RemoveAll(); }
