// CPtrList: an ordered list of untyped pointers, as a viewer hands over its
// slices. The list never owns what its elements point to.
#pragma once

#include "List.h"
#include "PlatformExport.h"

class MPR_PLATFORM_API CPtrList {
 public:
  explicit CPtrList(INT_PTR nBlockSize = 10);
  ~CPtrList();

  CPtrList(const CPtrList&) = delete;
  CPtrList& operator=(const CPtrList&) = delete;

  INT_PTR GetCount() const;
  INT_PTR GetSize() const;
  BOOL IsEmpty() const;
  POSITION AddTail(void* pNewElement);
  POSITION GetHeadPosition() const;
  void*& GetNext(POSITION& rPosition);
  void* GetNext(POSITION& rPosition) const;
  void RemoveAll();

 private:
  CList<void*, void*> m_list;
};
