// The image-matrix library's container and its iterator, as far as the
// reslicer uses them.
#pragma once

#include <climits>
#include <cstddef>
#include <vector>

template <class TYPE>
class ArrayIterator;

// An ordered array of values. It does not own what pointer elements point
// to: the caller keeps the matrices alive while the array lists them and
// frees them itself.
template <class TYPE>
class Array {
 public:
  // Appends at the end and returns the new element's index, or -1 (adding
  // nothing) when the array already holds INT_MAX elements.
  int Add(TYPE element) {
    if (m_Elements.size() >= static_cast<std::size_t>(INT_MAX)) {
      return -1;
    }
    m_Elements.push_back(element);
    return static_cast<int>(m_Elements.size()) - 1;
  }

  // The number of elements; an ArrayIterator visits exactly this many.
  int GetCount() const { return static_cast<int>(m_Elements.size()); }

  // The first element, or TYPE() (null for pointers) when the array is empty.
  TYPE GetFirst() const {
    if (m_Elements.empty()) {
      return TYPE();
    }
    return m_Elements.front();
  }

 private:
  friend class ArrayIterator<TYPE>;
  std::vector<TYPE> m_Elements;
};

// Visits the elements of an Array once each, first to last. It keeps a
// position, not a pointer into the storage, so an Add to the array does not
// invalidate it (only a pointer GetCurrent returned earlier).
template <class TYPE>
class ArrayIterator {
 public:
  // A null array is walked as an empty one.
  explicit ArrayIterator(Array<TYPE>* pArray) : m_pArray(pArray), m_nIndex(0) {}

  bool IsValid() const { return m_pArray != nullptr && m_nIndex < m_pArray->GetCount(); }

  // The current element, or null past the end.
  TYPE* GetCurrent() const {
    return IsValid() ? &m_pArray->m_Elements[static_cast<std::size_t>(m_nIndex)] : nullptr;
  }

  // Moves to the next element (never past the end) and returns the iterator
  // as it was.
  ArrayIterator operator++(int) {
    ArrayIterator before(*this);
    if (IsValid()) {
      ++m_nIndex;
    }
    return before;
  }

 private:
  Array<TYPE>* m_pArray;
  int m_nIndex;
};
