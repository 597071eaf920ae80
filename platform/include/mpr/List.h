// CList<TYPE, ARG_TYPE>: an ordered list of values, appended at the tail and
// walked from the head with a POSITION cursor. Nodes come from blocks of
// nBlockSize nodes, so a list of small values does not pay one allocation per
// element; all blocks are released when the list is emptied.
#pragma once

#include <cstddef>
#include <new>
#include <utility>

#include "Diagnostics.h"
#include "WinTypes.h"

struct tagPOSITION;
// Opaque cursor into a list; null past the end.
typedef tagPOSITION* POSITION;

template <class TYPE, class ARG_TYPE = const TYPE&>
class CList {
 public:
  explicit CList(INT_PTR nBlockSize = 10) : m_nBlockSize(nBlockSize > 0 ? nBlockSize : 10) {}
  ~CList() { RemoveAll(); }

  // Copying would have to duplicate node blocks and, for lists of owning
  // pointers, make two owners; the platform's list forbids it too.
  CList(const CList&) = delete;
  CList& operator=(const CList&) = delete;

  INT_PTR GetCount() const { return m_nCount; }
  INT_PTR GetSize() const { return m_nCount; }
  BOOL IsEmpty() const { return m_nCount == 0; }

  POSITION AddTail(ARG_TYPE newElement) {
    CNode* pNode = NewNode(m_pNodeTail, nullptr, newElement);
    if (m_pNodeTail != nullptr) {
      m_pNodeTail->pNext = pNode;
    } else {
      m_pNodeHead = pNode;
    }
    m_pNodeTail = pNode;
    return reinterpret_cast<POSITION>(pNode);
  }

  POSITION GetHeadPosition() const { return reinterpret_cast<POSITION>(m_pNodeHead); }
  POSITION GetTailPosition() const { return reinterpret_cast<POSITION>(m_pNodeTail); }

  // Returns the element at rPosition and moves rPosition to the next one.
  TYPE& GetNext(POSITION& rPosition) {
    CNode* pNode = reinterpret_cast<CNode*>(rPosition);
    MPR_PLATFORM_ASSERT(pNode != nullptr);
    rPosition = reinterpret_cast<POSITION>(pNode->pNext);
    return pNode->data;
  }
  const TYPE& GetNext(POSITION& rPosition) const {
    const CNode* pNode = reinterpret_cast<const CNode*>(rPosition);
    MPR_PLATFORM_ASSERT(pNode != nullptr);
    rPosition = reinterpret_cast<POSITION>(pNode->pNext);
    return pNode->data;
  }

  TYPE& GetAt(POSITION position) {
    CNode* pNode = reinterpret_cast<CNode*>(position);
    MPR_PLATFORM_ASSERT(pNode != nullptr);
    return pNode->data;
  }
  const TYPE& GetAt(POSITION position) const {
    const CNode* pNode = reinterpret_cast<const CNode*>(position);
    MPR_PLATFORM_ASSERT(pNode != nullptr);
    return pNode->data;
  }

  TYPE& GetHead() {
    MPR_PLATFORM_ASSERT(m_pNodeHead != nullptr);
    return m_pNodeHead->data;
  }
  TYPE& GetTail() {
    MPR_PLATFORM_ASSERT(m_pNodeTail != nullptr);
    return m_pNodeTail->data;
  }

  // Moves every element of other to the tail of this list, in order, with
  // the node blocks that hold them; allocates nothing and cannot fail. other
  // is left empty. A call builds what it appends in a list of its own and
  // moves it over only once all of it is made, so that running out of memory
  // halfway leaves the caller's list as it was.
  void SpliceTail(CList& other) noexcept {
    if (&other == this) {
      return;
    }
    if (other.m_pNodeHead != nullptr) {
      if (m_pNodeTail != nullptr) {
        m_pNodeTail->pNext = other.m_pNodeHead;
        other.m_pNodeHead->pPrev = m_pNodeTail;
      } else {
        m_pNodeHead = other.m_pNodeHead;
      }
      m_pNodeTail = other.m_pNodeTail;
      m_nCount += other.m_nCount;
    }
    if (other.m_pBlocks != nullptr) {
      CBlock* pLast = other.m_pBlocks;
      while (pLast->pNext != nullptr) {
        pLast = pLast->pNext;
      }
      pLast->pNext = m_pBlocks;
      m_pBlocks = other.m_pBlocks;
    }
    if (other.m_pNodeFree != nullptr) {
      CNode* pLast = other.m_pNodeFree;
      while (pLast->pNext != nullptr) {
        pLast = pLast->pNext;
      }
      pLast->pNext = m_pNodeFree;
      m_pNodeFree = other.m_pNodeFree;
    }
    other.m_pNodeHead = other.m_pNodeTail = other.m_pNodeFree = nullptr;
    other.m_pBlocks = nullptr;
    other.m_nCount = 0;
  }

  // Destroys every element and releases every node block.
  void RemoveAll() {
    for (CNode* pNode = m_pNodeHead; pNode != nullptr; pNode = pNode->pNext) {
      pNode->data.~TYPE();
    }
    while (m_pBlocks != nullptr) {
      CBlock* pNext = m_pBlocks->pNext;
      ::operator delete(m_pBlocks);
      m_pBlocks = pNext;
    }
    m_pNodeHead = m_pNodeTail = m_pNodeFree = nullptr;
    m_nCount = 0;
  }

 private:
  struct CNode {
    CNode* pNext;
    CNode* pPrev;
    TYPE data;
  };
  // A block header followed by m_nBlockSize node slots.
  struct CBlock {
    CBlock* pNext;
  };

  static std::size_t SlotOffset() {
    const std::size_t nAlign = alignof(CNode);
    return (sizeof(CBlock) + nAlign - 1) / nAlign * nAlign;
  }

  // Allocates a block, threads all but its first slot onto the free list
  // and returns the first.
  CNode* GrowFreeList() {
    const std::size_t nSlots = static_cast<std::size_t>(m_nBlockSize);
    CBlock* pBlock = static_cast<CBlock*>(::operator new(SlotOffset() + sizeof(CNode) * nSlots));
    pBlock->pNext = m_pBlocks;
    m_pBlocks = pBlock;
    CNode* pSlots = reinterpret_cast<CNode*>(reinterpret_cast<unsigned char*>(pBlock) + SlotOffset());
    for (std::size_t i = nSlots - 1; i > 0; --i) {
      pSlots[i].pNext = m_pNodeFree;
      m_pNodeFree = &pSlots[i];
    }
    return &pSlots[0];
  }

  CNode* NewNode(CNode* pPrev, CNode* pNext, ARG_TYPE value) {
    CNode* pNode = m_pNodeFree;
    if (pNode != nullptr) {
      m_pNodeFree = pNode->pNext;
    } else {
      pNode = GrowFreeList();
    }
    ::new (static_cast<void*>(&pNode->data)) TYPE(value);
    pNode->pNext = pNext;
    pNode->pPrev = pPrev;
    ++m_nCount;
    return pNode;
  }

  CNode* m_pNodeHead = nullptr;
  CNode* m_pNodeTail = nullptr;
  CNode* m_pNodeFree = nullptr;
  CBlock* m_pBlocks = nullptr;
  INT_PTR m_nCount = 0;
  INT_PTR m_nBlockSize;
};
