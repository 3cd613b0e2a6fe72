// The record classes of the table-object pool. Server start-up calls
// zvRegisterTableKinds before initpools, so the pool is filled with records.
#pragma once

class TZVUploadContent;

// Registers the record class of each kind with pool (2 exam batches, 100
// answer materials, 101 scoring-rule items, 102 assessment items, anything
// else students), each given back through tzvmodelparent::resetforpool,
// and routes ZvTablePool's GetObj and InsertObj to pool.
void zvRegisterTableKinds(TZVUploadContent *pool);
