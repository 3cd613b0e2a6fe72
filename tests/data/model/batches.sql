-- 23 batches with students (BATCH-07 started, BATCH-05 signed "A1") and two
-- without students.
insert into Examination_ExamBatch(Examination_ExamBatch_guid,Examination_ExamBatch_dbstate,
  Examination_ExamBatch_number,Examination_ExamBatch_name,Examination_ExamBatch_activate,
  Examination_ExamBatch_sign,Examination_ExamBatch_stucount)
  with recursive n(i) as (select 1 union all select i+1 from n where i<23)
  select printf('BATCH-%02d',i),0,i,printf('第%d场',i),0,i,20+i from n;
update Examination_ExamBatch set Examination_ExamBatch_activate=1,Examination_ExamBatch_dbstate=1
  where Examination_ExamBatch_guid='BATCH-07';
update Examination_ExamBatch set Examination_ExamBatch_sign='A1',Examination_ExamBatch_stucount=30
  where Examination_ExamBatch_guid='BATCH-05';
insert into Examination_ExamBatch(Examination_ExamBatch_guid,Examination_ExamBatch_number,
  Examination_ExamBatch_name,Examination_ExamBatch_stucount)
  values('EMPTY-1',0,'空场一',0),('EMPTY-2',30,'空场二',0);
